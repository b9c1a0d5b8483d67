// The incremental solver behind the library's C and C++ interfaces.
//
// Callers speak in DIMACS literals, add clauses one literal at a time, may
// name any variable at any moment, assume literals for one solve only and
// ask for the failed ones afterwards. The engine is built over a fixed
// number of variables, so this layer keeps every clause it was given:
//
//  - Clauses added since the last solve wait in `pending_`; a solve hands
//    them to the engine with `AppendClause`, which simplifies each against
//    the top level.
//  - A solve that meets a variable the engine lacks builds a new engine
//    over all the clauses (`clauses_`), with room for half as many
//    variables again, so that a caller who adds a few variables per solve
//    rebuilds only a logarithmic number of times. The learned clauses are
//    lost then; the answers are not affected.
//  - The assumptions are lifted before pending clauses are appended: the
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
    // How many times the engine was built (a test's view of growth).
    int64_t nbBuilds() const { return nbBuilds_; }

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
    void rebuild(int64_t nbVars);
    void appendToEngine(const std::vector<int>& clause);

    std::unique_ptr<solver::Solver> engine_;
    int64_t engineVars_ = 0;  // variables the engine has
    int64_t maxVar_ = 0;      // largest variable named so far
    int64_t nbBuilds_ = 0;
    // Every clause kept, each followed by 0; those not yet in the engine.
    std::vector<int> clauses_;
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
