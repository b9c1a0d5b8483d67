// The restart policy: when a search gives up its current descent and
// starts again from the root, in each of the two search modes.
//
// Focused mode restarts often: it follows two exponential moving averages
// of the LBD of learned clauses, a fast one (the last few dozen conflicts)
// and a slow one (tens of thousands), and restarts when the fast average
// exceeds the slow one by a margin: a run of poor clauses means the current
// descent is not paying off. Stable mode restarts rarely, after a number of
// conflicts that follows the Luby sequence (1 1 2 1 1 2 4 1 1 2 1 1 2 4 8
// ...) times a base interval, so that long descents that approach a model
// get their chance.
//
// Everything counts conflicts; every operation is constant-time.
#pragma once

#include <cstdint>

namespace parvel::solver {

// An exponential moving average whose first values are not pulled towards
// zero: the biased average is divided by the weight its terms carry so far.
class ema {
public:
    explicit constexpr ema(double alpha) : alpha_(alpha) {}
    void add(double x) {
        biased_ += alpha_ * (x - biased_);
        weight_ *= 1 - alpha_;
        value_ = biased_ / (1 - weight_);
    }
    double value() const { return value_; }

private:
    double alpha_;
    double biased_ = 0;
    double weight_ = 1;  // (1 - alpha)^n after n values
    double value_ = 0;
};

// Term i (from 0) of the Luby sequence.
inline int64_t luby(int64_t i) {
    // Find the finite subsequence that holds index i, and its size.
    int64_t size = 1, seq = 0;
    while (size < i + 1) {
        ++seq;
        size = 2 * size + 1;
    }
    int64_t x = i;
    while (size - 1 != x) {
        size = (size - 1) >> 1;
        --seq;
        x = x % size;
    }
    return int64_t{1} << seq;
}

inline constexpr double restartFastAlpha = 1.0 / 32;
inline constexpr double restartSlowAlpha = 1.0 / 65536;
// Focused: the fast average must exceed the slow one by this factor.
inline constexpr double restartMargin = 1.25;
// Focused: conflicts a descent gets at least.
inline constexpr int64_t restartMinConflicts = 2;
// Stable: conflicts per unit of the Luby sequence.
inline constexpr int64_t lubyBase = 1024;

class restartPolicy {
public:
    // Every conflict, and the LBD of what it taught (1 for a unit).
    void conflict() { ++sinceRestart_; }
    void addLbd(uint32_t lbd) {
        fast_.add(lbd);
        slow_.add(lbd);
    }
    bool due(bool stable) const {
        if (stable) return sinceRestart_ >= lubyBase * luby(lubyIndex_);
        return sinceRestart_ >= restartMinConflicts && fast_.value() > restartMargin * slow_.value();
    }
    // A restart happened (in stable mode it moves on in the sequence).
    void restarted(bool stable) {
        sinceRestart_ = 0;
        if (stable) ++lubyIndex_;
    }
    double fastLbd() const { return fast_.value(); }
    double slowLbd() const { return slow_.value(); }

private:
    ema fast_{restartFastAlpha};
    ema slow_{restartSlowAlpha};
    int64_t sinceRestart_ = 0;
    int64_t lubyIndex_ = 0;
};

}  // namespace parvel::solver
