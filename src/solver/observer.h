// What the engine reports while it searches, and to whom.
//
// The engine writes nothing itself. A caller that wants the certificate
// installs a `ProofObserver`; one that wants the progress table installs a
// `ProgressObserver` (`Solver::setProofObserver`, `setProgressObserver`).
// The front end installs writers that print them on standard output; MUS
// extraction installs a `CertificateQueue` that hands the certificate lines
// to its checker.
//
// Cost. Without a proof observer, learning pays one predictable branch per
// learned clause; propagation never looks at either observer. With one, a
// learned clause costs one virtual call, next to the analysis that made it.
// Progress samples are taken on a task of their own, every period, never
// by the search.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/chan.h"
#include "solver/types.h"

namespace parvel::solver {

// Receives the reverse-unit-propagation certificate of a search: every
// learned clause and learned unit as it is stored, and the empty clause
// when unsatisfiability is proved.
class ProofObserver {
public:
    virtual ~ProofObserver() = default;
    // One lemma, on the search thread; empty for the empty clause. False
    // when the receiver has stopped listening: the search then gives up at
    // its next decision and `Solve` returns Indet.
    virtual bool lemma(std::span<const Lit> lits) = 0;
};

// The counters of a running search, as the progress task reads them.
// Cumulative over every search of the solver.
struct ProgressSample {
    int64_t nbRestarts = 0;
    int64_t nbConflicts = 0;
    int64_t nbLearnedStore = 0;  // learned clauses held now
    int64_t nbLearned = 0;       // learned clauses ever stored
    int64_t nbDeleted = 0;
    int64_t idxReduce = 0;  // index of the next store reduction (1 before the first)
    int64_t nbUnitLearned = 0;
    int64_t nbVars = 0;
};

// Follows each `Solve`. The progress task calls `searchStarted` as it
// begins, while the search already runs, then `sample` once per period
// while the search has no answer yet; `searchEnded` comes on the search
// thread once the task has ended, so nothing follows it. `searchStarted`
// may block (the front end's writer waits there for the result lines that
// must come first) without holding the search up.
class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    virtual void searchStarted() = 0;
    virtual void sample(const ProgressSample& s) = 0;
    virtual void searchEnded() = 0;
};

// The certificate line of a lemma: each literal's DIMACS number and a
// blank, then "0" ("1 -3 0"; "0" for the empty clause), appended to `out`.
void appendCertificateLine(std::string& out, std::span<const Lit> lits);

// A proof observer that hands each line (without its newline) to a queue
// and waits until it is taken; a closed queue stops the search.
class CertificateQueue final : public ProofObserver {
public:
    explicit CertificateQueue(Chan<std::string>& lines) : lines_(lines) {}
    bool lemma(std::span<const Lit> lits) override;

private:
    Chan<std::string>& lines_;
    std::string line_;
};

}  // namespace parvel::solver
