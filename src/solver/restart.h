// The restart policy: when a search gives up its current descent and
// starts again from the root. It is driven by two moving averages, of
// learned-clause LBDs and of trail lengths at conflicts.
//
// The search restarts when the average LBD of the last 50 learned clauses,
// scaled by 0.8, exceeds the average LBD of every clause learned so far: a
// run of poor clauses means the current descent is not paying off. A
// conflict whose trail is much longer than recently usual (more than 1.4
// times the average of the last 5000) suggests the search is close to a
// model, and empties the LBD window so that the next restart waits.
//
// The windows are fixed arrays and the averages are updated incrementally;
// every operation is constant-time. The arithmetic order of the updates is
// part of the policy (floating-point results decide restarts) and is kept
// exactly as written here.
#pragma once

#include <array>
#include <cstdint>

namespace parvel::solver {

inline constexpr int64_t nbMaxRecent = 50;
inline constexpr int64_t nbMaxTrail = 5000;

// One moving-average window.
struct queueData {
    int64_t totalNb = 0;
    int64_t totalSum = 0;
    int64_t nbRecent = 0;
    int64_t ptr = 0;
    double recentAvg = 0;

    // Adds `x` to a window of `W` slots held in `vals`.
    void add(int64_t x, int64_t* vals, int64_t W) {
        totalNb += 1;
        totalSum += x;
        if (nbRecent < W) {
            vals[nbRecent] = x;
            const double n = static_cast<double>(nbRecent);
            recentAvg = (recentAvg * n) / (1 + n) + static_cast<double>(x) / (1 + n);
            nbRecent += 1;
        } else {
            const int64_t old = vals[ptr];
            vals[ptr] = x;
            ptr += 1;
            if (ptr == W) ptr = 0;
            const double w = static_cast<double>(W);
            recentAvg = recentAvg - static_cast<double>(old) / w + static_cast<double>(x) / w;
        }
    }
};

struct lbdStats {
    queueData lbdData;
    queueData trailData;
    std::array<int64_t, nbMaxRecent> recentVals{};
    std::array<int64_t, nbMaxTrail> recentTrails{};

    void addLbd(int64_t lbd) { lbdData.add(lbd, recentVals.data(), nbMaxRecent); }

    void addConflict(int64_t trailSz) {
        trailData.add(trailSz, recentTrails.data(), nbMaxTrail);
        if (trailData.nbRecent == nbMaxTrail && lbdData.nbRecent == nbMaxRecent &&
            trailSz > static_cast<int64_t>(1.4 * trailData.recentAvg)) {
            clear();
        }
    }

    bool mustRestart() const {
        if (lbdData.nbRecent < nbMaxRecent) return false;
        return lbdData.recentAvg * 0.8 >
               static_cast<double>(lbdData.totalSum) / static_cast<double>(lbdData.totalNb);
    }

    void clear() {
        lbdData.nbRecent = 0;
        lbdData.ptr = 0;
        lbdData.recentAvg = 0;
    }
};

}  // namespace parvel::solver
