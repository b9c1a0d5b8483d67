// The incremental solver behind the library's C and C++ interfaces.
//
// Callers speak in DIMACS literals, add clauses one literal at a time, may
// name any variable at any moment, assume literals for one solve only and
// ask for the failed ones afterwards. One engine serves every solve:
//
//  - Clauses added since the last solve wait in `pending_`. The first
//    solve builds the engine from them (the reader's simplification and
//    exactly sized watch lists); later solves hand them to it with
//    `AppendClause`, which simplifies each against the top level.
//  - A variable the engine lacks is added to it with `NewVar` before the
//    clauses that name it, so the learned clauses, activities and phases
//    carry over to the next solve.
//  - The assumptions are lifted before variables or clauses are added: the
//    engine would otherwise lift and restore them for each clause.
//
// Each clause is normalised when it ends: literals sorted by variable,
// repeats merged, a clause with a literal and its negation dropped.
//
// Callbacks: the terminate poll goes to the engine as it is (a plain
// function pointer, asked at restarts and every few thousand conflicts);
// learned clauses come through the proof observer, installed for the
// search only, so that assumptions (which the engine also hands to it) are
// not reported as learned.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "solver/observer.h"
#include "solver/solver.h"

namespace parvel::api {

class Incremental {
public:
    using Terminate = int (*)(void*);
    using Learn = void (*)(void*, int*);

    // The answers of solve, as the competition codes.
    static constexpr int answerSat = 10;
    static constexpr int answerUnsat = 20;
    static constexpr int answerUnknown = 0;

    Incremental();
    ~Incremental();
    Incremental(const Incremental&) = delete;
    Incremental& operator=(const Incremental&) = delete;

    void add(int litOrZero);
    void assume(int lit);
    int solve();
    int val(int lit) const;
    bool failed(int lit) const;
    void setTerminate(void* data, Terminate poll);
    void setLearn(void* data, int maxLength, Learn learn);

    // Out of memory: the state may be half updated, so every later solve
    // answers unknown.
    void markBroken() { broken_ = true; }
    int64_t nbVars() const { return maxVar_; }

private:
    enum class State : uint8_t { input, sat, unsat };

    class LearnForwarder final : public solver::ProofObserver {
    public:
        bool lemma(std::span<const solver::Lit> lits) override;
        void* data = nullptr;
        int maxLength = 0;
        Learn learn = nullptr;

    private:
        std::vector<int> buf_;
    };

    // Whether `lit` can be used (non-zero, within the variable limit);
    // records a bad one as breaking the solver.
    bool accept(int lit);
    void endClause();
    // The engine over the pending clauses, for the first solve.
    void build();
    // The engine brought up to date: every variable named so far, the
    // pending clauses added.
    void update();

    std::unique_ptr<solver::Solver> engine_;
    int64_t maxVar_ = 0;  // largest variable named so far
    // The clauses not yet in the engine.
    std::vector<std::vector<int>> pending_;
    std::vector<int> clause_;  // the clause being added
    bool emptyClause_ = false;
    std::vector<int> assumptions_;
    bool engineAssumes_ = false;  // the engine still holds the last assumptions
    State state_ = State::input;
    bool broken_ = false;
    std::vector<bool> model_;
    std::vector<int> failed_;  // sorted
    Terminate terminate_ = nullptr;
    void* terminateData_ = nullptr;
    LearnForwarder learn_;
};

}  // namespace parvel::api
