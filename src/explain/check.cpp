// The first stage of MUS extraction: solve with a certificate on a worker
// and keep the input clauses its check uses. `UnsatSubset` checks every
// certificate line by reverse unit propagation as it arrives and keeps
// every input clause those checks touch; `CoreSubset` collects the lemmas
// and checks them backwards from the empty clause (trim.h), keeping only
// the input clauses the proof needs.
#include "explain/check.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "explain/numbering.h"
#include "explain/parser.h"
#include "explain/propagation.h"
#include "explain/trim.h"
#include "platform/text.h"
#include "solver/slice.h"
#include "solver/solver.h"

namespace parvel::explain {

namespace {

std::atomic<int> nbAbandoned{0};

// How long a closed-off worker may take to finish before it is left to
// itself: the search normally notices quickly that nobody reads its lines.
constexpr auto workerGrace = std::chrono::milliseconds(200);

// Everything the solving worker touches, shared with it, so that the
// calling thread may return before the worker ends without leaving it
// pointing into freed memory.
template <class Item, class Observer>
struct Worker {
    solver::Problem problem;
    std::unique_ptr<solver::Solver> solver;
    Chan<Item> cert;
    Observer lines{cert};
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
};

// Lemmas handed over in batches rather than one per hand-off: the backward
// check reads them only once the proof is complete, so nothing is gained by
// waking the reader for each, and each wake-up costs more than the lemma.
// A batch holds literal codes, each lemma ended by -1; the empty clause
// goes out at once with what is pending.
class LemmaBatches final : public solver::ProofObserver {
public:
    explicit LemmaBatches(Chan<std::vector<int32_t>>& out) : out_(out) {}
    bool lemma(std::span<const solver::Lit> lits) override {
        for (const solver::Lit l : lits) batch_.push_back(l.x);
        batch_.push_back(-1);
        if (lits.empty() || batch_.size() >= batchSize) return flush();
        return true;
    }
    bool flush() {
        if (batch_.empty()) return true;
        std::vector<int32_t> full;
        full.reserve(batchSize + 64);
        full.swap(batch_);
        return out_.send(std::move(full));
    }

private:
    static constexpr size_t batchSize = 1 << 14;
    Chan<std::vector<int32_t>>& out_;
    std::vector<int32_t> batch_;
};

// Runs the worker's search with its certificate going to `w->cert`, lets
// `consume` read it on the calling thread, then ends the worker (see
// below) and returns what `consume` returned.
template <class W, class Consume>
auto runWorker(const std::shared_ptr<W>& w, Consume&& consume) {
    std::thread worker([w] {
        w->solver->Solve();
        if constexpr (requires { w->lines.flush(); }) w->lines.flush();
        w->cert.close();
        std::lock_guard lock(w->mu);
        w->done = true;
        w->cv.notify_all();
    });
    auto result = consume(w->cert);
    // After a failed check the worker may be waiting to hand over its next
    // line, or still searching: closing the queue makes every further line
    // fail at once. Wait a little for it to end, then leave it to itself;
    // it shares ownership of all it uses.
    w->cert.close();
    bool finished;
    {
        std::unique_lock lock(w->mu);
        finished = w->cv.wait_for(lock, workerGrace, [&] { return w->done; });
    }
    if (finished) {
        worker.join();
    } else {
        worker.detach();
        ++nbAbandoned;
    }
    return result;
}

// The clauses of the problem proper in the solver's numbering, each literal
// once; a clause holding a literal and its negation is always true and is
// left out.
std::vector<std::vector<int64_t>> solverClauses(const Problem& pb, const VarIndex& ix) {
    std::vector<std::vector<int64_t>> cnf;
    cnf.reserve(static_cast<size_t>(pb.nbClauses));
    std::vector<int8_t> marks(static_cast<size_t>(ix.size()) + 1, 0);
    for (int64_t i = 0; i < pb.nbClauses; ++i) {
        std::vector<int64_t> c;
        c.reserve(pb.Clauses[static_cast<size_t>(i)].size());
        for (int64_t lit : pb.Clauses[static_cast<size_t>(i)]) c.push_back(ix.toSolver(lit));
        if (normaliseClause(c, marks)) cnf.push_back(std::move(c));
    }
    return cnf;
}

// The clauses of `pb`'s problem proper that are tagged (all of them when
// `all`), as a new problem over the same variables.
Problem subsetOf(const Problem& pb, bool all) {
    Problem out;
    out.NbVars = pb.declaredVars();
    for (int64_t i = 0; i < pb.nbClauses; ++i) {
        if (all || pb.tagged[static_cast<size_t>(i)]) out.Clauses.push_back(pb.Clauses[static_cast<size_t>(i)]);
    }
    out.nbClauses = static_cast<int64_t>(out.Clauses.size());
    return out;
}

// Restores the problem proper on every way out of the check.
struct RestoreOnExit {
    Problem& pb;
    ~RestoreOnExit() { pb.restore(); }
};

}  // namespace

int abandonedWorkers() { return nbAbandoned.load(); }

void Problem::initTagged() {
    tagged.assign(static_cast<size_t>(std::max<int64_t>(nbClauses, 0)), false);
    // Unit clauses enter every check through `units`, where propagation does
    // not count them as used: they belong to every subset.
    for (size_t i = 0; i < tagged.size() && i < Clauses.size(); ++i) tagged[i] = Clauses[i].size() == 1;
}

bool unsat(Problem& pb, const std::vector<int64_t>& clause) {
    Problem::Checker& ck = pb.checker();
    for (const auto& [var, val] : pb.units) {
        const int32_t v = ck.index.index(var);
        if (v >= 0 && val != 0) ck.setInitial(v, val > 0 ? 1 : -1);
    }
    // A variable that no clause names cannot take part in propagation.
    for (int64_t lit : clause) {
        const int32_t v = ck.index.index(varOf(lit));
        if (v >= 0) ck.setInitial(v, lit > 0 ? -1 : 1);
    }
    pb.tagged.resize(static_cast<size_t>(std::max<int64_t>(pb.nbClauses, 0)), false);
    const bool conflict = ck.propagate(pb.tagged, pb.tagged.size());
    ck.clear();
    return conflict;
}

Expected<bool> Problem::UnsatChan(Chan<std::string>& ch) {
    RestoreOnExit guard{*this};
    restore();
    initTagged();
    const VarIndex& ix = checker().index;
    std::vector<int64_t> clause;
    while (auto line = ch.receive()) {
        const auto fields = splitFields(*line);
        if (fields.empty() || !parseInt64(fields[0]).ok()) continue;
        auto parsed = explain::parseClause(fields);
        if (!parsed.ok()) return parsed.error();
        clause.clear();
        for (int64_t lit : *parsed) {
            if (varOf(lit) > ix.size()) {
                return Error("certificate literal " + std::to_string(lit) + " names no variable of the problem");
            }
            clause.push_back(ix.fromSolver(lit));
        }
        if (!explain::unsat(*this, clause)) return false;
        if (clause.empty()) return true;
        Clauses.push_back(clause);
    }
    return false;
}

namespace {

// Builds the worker's solver; true when the clause set is found
// unsatisfiable already while building it (an empty clause, clashing unit
// clauses, or the units propagating to a conflict): the solver then
// searches nothing and writes no certificate.
template <class W>
bool unsatBeforeSearch(W& w, const Problem& pb, const VarIndex& ix) {
    w.problem = solver::ParseSlice(solverClauses(pb, ix));
    if (w.problem.status != solver::Unsat) w.solver = solver::Solver::New(w.problem);
    return w.problem.status == solver::Unsat || w.solver->status() == solver::Unsat;
}

// Propagation from the unit clauses alone reaches the conflict that the
// solver found before searching, and shows which clauses it takes; should
// it not, the whole set is a correct (if large) start for the deletion
// stage.
Problem unitConflictSubset(Problem& pb) {
    pb.initTagged();
    const bool conflict = explain::unsat(pb, {});
    pb.restore();
    return subsetOf(pb, !conflict);
}

}  // namespace

Expected<Problem> Problem::UnsatSubset() {
    restore();
    const VarIndex& ix = checker().index;
    auto w = std::make_shared<Worker<std::string, solver::CertificateQueue>>();
    if (unsatBeforeSearch(*w, *this, ix)) return unitConflictSubset(*this);
    w->solver->setProofObserver(&w->lines);
    auto valid = runWorker(w, [&](Chan<std::string>& ch) { return UnsatChan(ch); });
    if (!valid.ok()) return wrap("could not solve problem", valid.error());
    if (!*valid) return Error("problem is not UNSAT");
    return subsetOf(*this, false);
}

Expected<Problem> Problem::CoreSubset() {
    restore();
    const VarIndex ix = VarIndex::of(Clauses, NbVars);
    auto w = std::make_shared<Worker<std::vector<int32_t>, LemmaBatches>>();
    if (unsatBeforeSearch(*w, *this, ix)) return unitConflictSubset(*this);
    w->solver->setProofObserver(&w->lines);

    ProofTrimmer trimmer(ix.size());
    std::vector<int32_t> codes;
    for (int64_t i = 0; i < nbClauses; ++i) {
        codes.clear();
        for (int64_t lit : Clauses[static_cast<size_t>(i)]) {
            const int64_t s = ix.toSolver(lit);
            codes.push_back(static_cast<int32_t>(2 * (varOf(s) - 1) + (s < 0 ? 1 : 0)));
        }
        trimmer.addInput(codes);
    }
    // Collects the lemmas up to the empty clause: true when it came.
    const bool complete = runWorker(w, [&](Chan<std::vector<int32_t>>& ch) {
        while (auto batch = ch.receive()) {
            size_t from = 0;
            for (size_t k = 0; k < batch->size(); ++k) {
                if ((*batch)[k] >= 0) continue;
                if (k == from) return true;  // the empty clause
                trimmer.addLemma(std::span<const int32_t>(batch->data() + from, k - from));
                from = k + 1;
            }
        }
        return false;
    });
    if (!complete || !trimmer.verify()) return Error("problem is not UNSAT");
    Problem out;
    out.NbVars = declaredVars();
    for (int64_t i = 0; i < nbClauses; ++i) {
        if (trimmer.used(static_cast<size_t>(i))) out.Clauses.push_back(Clauses[static_cast<size_t>(i)]);
    }
    out.nbClauses = static_cast<int64_t>(out.Clauses.size());
    return out;
}

}  // namespace parvel::explain
