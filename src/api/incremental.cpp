/*
 * Turns a stream of DIMACS literals into clauses and runs every solve on one long-lived engine.
 * Literals pass a range check, gather in a clause and, once it is ended, wait with the other
 * finished clauses until a solve builds or updates the engine. Each solve takes the assumptions,
 * searches, then copies out the model or the failed assumptions, so later queries never touch the
 * engine. Adding or assuming anything puts the state back to input, which makes those queries
 * answer 0 or false. A refused literal breaks the solver for good.
 */
#include "api/incremental.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "solver/slice.h"
#include "solver/types.h"

namespace parvel::api {
namespace {

// Widened before `abs`, because -INT_MIN does not fit in an int.
int64_t varOf(int lit) { return std::abs(static_cast<int64_t>(lit)); }

solver::Lit toLit(int lit) { return solver::IntToLit(lit); }

}  // namespace

Incremental::Incremental() = default;
Incremental::~Incremental() = default;

bool Incremental::LearnForwarder::lemma(std::span<const solver::Lit> lits) {
    // The empty clause closes a proof; nothing to learn from it.
    if (lits.empty() || static_cast<int64_t>(lits.size()) > maxLength) return true;
    // The buffer is reused for each lemma, so the array passed to the callback is overwritten by
    // the next one.
    buf_.clear();
    for (const solver::Lit l : lits) buf_.push_back(l.Int());
    buf_.push_back(0);
    learn(data, buf_.data());
    return true;
}

bool Incremental::accept(int lit) {
    // INT_MIN is refused by name as it has no negation in int. A 0 gets here only through
    // `assume`, since `add` takes it as the end of a clause.
    if (lit == 0 || lit == INT_MIN || varOf(lit) > solver::maxNbVars) {
        broken_ = true;
        return false;
    }
    // Counts variables of assumptions and of clauses dropped later too, so the engine will know
    // every variable named.
    maxVar_ = std::max(maxVar_, varOf(lit));
    return true;
}

void Incremental::add(int litOrZero) {
    state_ = State::input;
    if (litOrZero == 0) {
        endClause();
        return;
    }
    if (accept(litOrZero)) clause_.push_back(litOrZero);
}

void Incremental::endClause() {
    std::vector<int> c;
    c.swap(clause_);
    // Puts -v right before v, with repeats side by side: {3, -1, 1, 3} becomes {-1, 1, 3, 3}, then
    // {-1, 1, 3}, and is dropped because -1 and 1 are neighbours.
    std::sort(c.begin(), c.end(), [](int a, int b) { return varOf(a) != varOf(b) ? varOf(a) < varOf(b) : a < b; });
    c.erase(std::unique(c.begin(), c.end()), c.end());
    for (size_t i = 1; i < c.size(); ++i) {
        if (c[i] == -c[i - 1]) return;  // always satisfied
    }
    // The flag is never cleared, and `solve` checks it before it touches the engine.
    if (c.empty()) emptyClause_ = true;
    pending_.push_back(std::move(c));
}

void Incremental::assume(int lit) {
    state_ = State::input;
    if (accept(lit)) assumptions_.push_back(lit);
}

void Incremental::build() {
    std::vector<std::vector<int64_t>> cnf;
    cnf.reserve(pending_.size());
    for (const auto& c : pending_) cnf.emplace_back(c.begin(), c.end());
    pending_.clear();
    solver::Problem pb = solver::ParseSlice(cnf);
    // The clauses may not mention every variable: with the clause 1 2 and the assumption 5, the
    // engine needs five variables.
    pb.NbVars = std::max(pb.NbVars, maxVar_);
    // Clauses and assumptions come after every solve, which variable
    // elimination would forbid.
    solver::Options options;
    options.elim = false;
    engine_ = solver::Solver::New(pb, options);
    engineAssumes_ = false;
}

void Incremental::update() {
    // With nothing new, the old assumptions stay in the engine; `solve` then replaces or lifts
    // them.
    if (maxVar_ <= engine_->nbVars() && pending_.empty()) return;
    if (engineAssumes_) engine_->Assume({});
    engineAssumes_ = false;
    while (engine_->nbVars() < maxVar_) engine_->NewVar();
    for (const auto& clause : pending_) {
        std::vector<solver::Lit> lits;
        lits.reserve(clause.size());
        for (const int lit : clause) lits.push_back(toLit(lit));
        engine_->AppendClause(solver::Clause::NewClause(std::move(lits)));
    }
    pending_.clear();
}

int Incremental::solve() {
    std::vector<int> assumed;
    // Taken before the early returns, so the assumptions are used up even when no search runs.
    assumed.swap(assumptions_);
    state_ = State::input;
    model_.clear();
    failed_.clear();
    if (broken_) return answerUnknown;
    if (emptyClause_) {
        // `failed_` stays empty here: the formula is unsatisfiable without any assumption.
        state_ = State::unsat;
        return answerUnsat;
    }
    // A clause not yet ended by 0 takes no part in this solve.
    if (engine_) {
        update();
    } else {
        build();
    }

    std::vector<solver::Lit> lits;
    lits.reserve(assumed.size());
    for (const int lit : assumed) lits.push_back(toLit(lit));
    // Assume replaces the engine's assumptions; with none before and none
    // now the engine is already where the search starts.
    solver::Status st = solver::Indet;
    if (engineAssumes_ || !lits.empty()) {
        st = engine_->Assume(lits);
        engineAssumes_ = !lits.empty();
    }
    // `Assume` may already find a contradiction; the search is then skipped and the failed
    // assumptions are read below.
    if (st != solver::Unsat) {
        engine_->setTerminate(terminate_, terminateData_);
        if (learn_.learn != nullptr) engine_->setProofObserver(&learn_);
        st = engine_->Solve();
        engine_->setProofObserver(nullptr);
        engine_->setTerminate(nullptr, nullptr);
    }
    if (st == solver::Sat) {
        model_ = engine_->Model();
        state_ = State::sat;
        return answerSat;
    }
    if (st == solver::Unsat) {
        for (const solver::Lit l : engine_->FailedAssumptions()) failed_.push_back(l.Int());
        // `failed` looks literals up by binary search, which needs this order.
        std::sort(failed_.begin(), failed_.end());
        state_ = State::unsat;
        return answerUnsat;
    }
    // The state is still input, as set at the start, so neither model nor failed assumptions can
    // be queried.
    return answerUnknown;
}

int Incremental::val(int lit) const {
    if (state_ != State::sat || lit == 0 || lit == INT_MIN) return 0;
    const int64_t v = varOf(lit);
    if (v > maxVar_ || v > static_cast<int64_t>(model_.size())) return 0;
    const bool value = model_[static_cast<size_t>(v - 1)];
    // Gives whichever of the two literals is true: with variable 3 false, both 3 and -3 return -3.
    return (lit > 0) == value ? lit : -lit;
}

bool Incremental::failed(int lit) const {
    if (state_ != State::unsat) return false;
    // The sign counts: after a failed assumption -2, asking for 2 finds nothing unless 2 failed
    // too.
    return std::binary_search(failed_.begin(), failed_.end(), lit);
}

void Incremental::setTerminate(void* data, Terminate poll) {
    // Only stored; the next search hands it to the engine.
    terminate_ = poll;
    terminateData_ = data;
}

void Incremental::setLearn(void* data, int maxLength, Learn learn) {
    learn_.data = data;
    learn_.maxLength = maxLength;
    learn_.learn = learn;
}

}  // namespace parvel::api
