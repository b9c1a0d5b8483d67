// Building solvers from DIMACS integers for the engine's tests, and a
// brute-force oracle for small problems.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "internals.h"
#include "model_helpers.h"
#include "solver/clause.h"
#include "solver/problem.h"
#include "solver/solver.h"

namespace parvel::solver::enginetest {

using Ints = testing::IntClause;

inline std::vector<Lit> lits(const Ints& c) { return testing::toLits(c); }
inline Ints ints(std::span<const Lit> ls) { return testing::toInts(ls); }

// A constraint sum(weights * lits) >= degree; empty weights: a plain clause
// when degree is 1 and `pb` is false.
struct Row {
    Ints lits;
    std::vector<int64_t> weights = {};
    int64_t degree = 1;
    bool pb = false;
};

inline ClausePtr makeConstraint(const Row& r) {
    if (!r.pb && r.weights.empty() && r.degree == 1) return Clause::NewClause(lits(r.lits));
    return Clause::NewPBClause(lits(r.lits), r.weights, r.degree);
}

// A problem taken as it is, without simplification: the caller keeps the
// invariants New relies on (constraints of two or more unassigned literals,
// two-literal ones satisfied by either literal).
inline Problem rawProblem(int nbVars, const std::vector<Row>& rows, const Ints& units = {}) {
    Problem pb = testing::unitsProblem(nbVars, units);
    for (const auto& r : rows) pb.Clauses.push_back(makeConstraint(r));
    return pb;
}

inline std::vector<Row> clauses(const std::vector<Ints>& cs) {
    std::vector<Row> rows;
    for (const auto& c : cs) {
        Row r;
        r.lits = c;
        rows.push_back(r);
    }
    return rows;
}

inline std::unique_ptr<Solver> solverOf(int nbVars, const std::vector<Ints>& cs, const Ints& units = {}) {
    Problem pb = rawProblem(nbVars, clauses(cs), units);
    return Solver::New(pb);
}

// Pigeon-hole clauses: every pigeon in one of `h` holes, no two in one hole.
inline std::vector<Ints> pigeonHole(int p, int h) {
    std::vector<Ints> cs;
    auto var = [&](int i, int j) { return i * h + j + 1; };
    for (int i = 0; i < p; ++i) {
        Ints c;
        for (int j = 0; j < h; ++j) c.push_back(var(i, j));
        cs.push_back(c);
    }
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < p; ++i) {
            for (int k = i + 1; k < p; ++k) cs.push_back({-var(i, j), -var(k, j)});
        }
    }
    return cs;
}

// Value of DIMACS literal x under an assignment of variables 1..n (bit v-1).
inline bool litTrue(int x, uint64_t bits) {
    const bool v = (bits >> (std::abs(x) - 1)) & 1;
    return x > 0 ? v : !v;
}

inline bool rowHolds(const Row& r, uint64_t bits) {
    int64_t sum = 0;
    for (size_t i = 0; i < r.lits.size(); ++i) {
        if (litTrue(r.lits[i], bits)) sum += r.weights.empty() ? 1 : r.weights[i];
    }
    return sum >= r.degree;
}

inline bool allHold(const std::vector<Row>& rows, uint64_t bits) {
    for (const auto& r : rows) {
        if (!rowHolds(r, bits)) return false;
    }
    return true;
}

// Reverse unit propagation, written from the definition: every line, its
// literals made false, propagates to a conflict over the input and the
// lines before it.
inline bool propagatesToConflict(const std::vector<Ints>& db, const Ints& negated) {
    std::vector<int> val;  // by variable: 0 unset, 1 true, -1 false
    auto value = [&](int x) {
        const auto v = static_cast<size_t>(std::abs(x));
        if (v >= val.size()) return 0;
        return x > 0 ? val[v] : -val[v];
    };
    auto set = [&](int x) {
        const auto v = static_cast<size_t>(std::abs(x));
        if (v >= val.size()) val.resize(v + 1, 0);
        val[v] = x > 0 ? 1 : -1;
    };
    for (const int x : negated) {
        if (value(x) > 0) return true;
        set(-x);
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (const Ints& c : db) {
            int free = 0, last = 0;
            bool sat = false;
            for (const int x : c) {
                const int v = value(x);
                sat |= v > 0;
                if (v == 0) {
                    ++free;
                    last = x;
                }
            }
            if (sat) continue;
            if (free == 0) return true;
            if (free == 1) {
                set(last);
                changed = true;
            }
        }
    }
    return false;
}

// Empty when every line follows; else the first line that does not.
inline std::string certificateProblem(std::vector<Ints> db, const std::vector<std::string>& lines) {
    // A literal written twice counts once.
    for (Ints& c : db) {
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
    }
    for (const std::string& line : lines) {
        std::istringstream in(line);
        Ints c;
        for (int x; in >> x && x != 0;) c.push_back(x);
        if (!propagatesToConflict(db, c)) return line;
        db.push_back(c);
    }
    return "";
}

// Records what a solver reports: each lemma as its certificate line, and
// "start", "sample" and "end" for the progress reports (samples arrive on
// the progress task, hence the lock).
struct Recorder final : ProofObserver, ProgressObserver {
    std::mutex mu;
    std::vector<std::string> events;
    std::vector<std::string> lemmas;
    std::vector<ProgressSample> samples;
    bool listening = true;

    bool lemma(std::span<const Lit> ls) override {
        std::string line;
        appendCertificateLine(line, ls);
        std::lock_guard lock(mu);
        lemmas.push_back(line);
        return listening;
    }
    void searchStarted() override { note("start"); }
    void sample(const ProgressSample& p) override {
        std::lock_guard lock(mu);
        events.push_back("sample");
        samples.push_back(p);
    }
    void searchEnded() override { note("end"); }
    void note(const char* what) {
        std::lock_guard lock(mu);
        events.push_back(what);
    }
};

inline uint64_t bitsOf(const std::vector<bool>& model) {
    uint64_t b = 0;
    for (size_t i = 0; i < model.size(); ++i) b |= uint64_t{model[i]} << i;
    return b;
}

}  // namespace parvel::solver::enginetest
