// The writers the front end installs on a solver: certificate lines and
// the progress table, on standard output.
//
// Every line is written whole under the output lock, since result lines,
// certificate lines and progress rows come from different threads.
//
// Order. A search's table must not come before the result lines of the
// search that preceded it: an optimisation reports a model, adds a bound
// and searches again, while the printer on another thread is still writing
// the "o" line of that model. Given the results queue, the table writer
// waits at the start of each search until the printer has dealt with every
// result it has taken (the printers mark each one processed), so the
// header and rows of a search always follow the lines of the results
// before it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/chan.h"
#include "solver/interface.h"
#include "solver/observer.h"

namespace parvel::cli {

// Certificate lines on standard output, one per lemma.
class CertificateWriter final : public solver::ProofObserver {
public:
    bool lemma(std::span<const solver::Lit> lits) override;

private:
    std::string line_;
};

// The progress table of each search: a header, a row per sample, and a
// closing rule line.
class ProgressTableWriter final : public solver::ProgressObserver {
public:
    // `nbVars`: the variable count the rows show, the problem's as its file
    // declares it (the engine itself holds only the variables used).
    // `after`: the queue whose results must be printed before each table,
    // or null.
    explicit ProgressTableWriter(int64_t nbVars, Chan<solver::Result>* after = nullptr)
        : nbVars_(nbVars), after_(after) {}
    void searchStarted() override;
    void sample(const solver::ProgressSample& s) override;
    void searchEnded() override;

private:
    int64_t nbVars_;
    Chan<solver::Result>* after_;
};

}  // namespace parvel::cli
