/*
 * Turns lemmas and progress samples into text on standard output. Text and figures are worked out
 * before the output lock is taken, so the lock is held only for the writing. A table opens with
 * searchStarted, gets a row per sample and closes with searchEnded; lemma lines may fall between
 * its rows.
 */
#include "cli/writers.h"

#include <cstdio>
#include <mutex>

#include "platform/interrupt.h"

namespace parvel::cli {
namespace {

const char* const ruleLine =
    "c ======================================================================================\n";

}  // namespace

bool CertificateWriter::lemma(std::span<const solver::Lit> lits) {
    line_.clear();
    solver::appendCertificateLine(line_, lits);
    line_ += '\n';
    std::lock_guard lock(outputMutex());
    std::fwrite(line_.data(), 1, line_.size(), stdout);
    return true;
}

void ProgressTableWriter::searchStarted() {
    // Wait before locking: the optimisation printer calls processed() while it holds the output
    // lock, so waiting with the lock held would block both threads.
    if (after_ != nullptr) after_->waitProcessed();
    std::lock_guard lock(outputMutex());
    std::fputs(ruleLine, stdout);
    std::fputs("c | Restarts |  Conflicts  |  Learned  |  Deleted  | Del% | Reduce |   Units learned   |\n", stdout);
    std::fputs(ruleLine, stdout);
    // A reader of a pipe sees the table start while the search runs.
    std::fflush(stdout);
}

// The percentage is cut, not rounded: 2 deleted of 3 learned gives 66.
void ProgressTableWriter::sample(const solver::ProgressSample& s) {
    // Nothing learned yet: nothing deleted either, so 0%.
    const int64_t pct =
        s.nbLearned == 0
            ? 0
            : static_cast<int64_t>(static_cast<double>(s.nbDeleted) * 100.0 / static_cast<double>(s.nbLearned));
    std::lock_guard lock(outputMutex());
    std::printf("c | %8lld | %11lld | %9lld | %9lld | %3lld%% | %6lld | %8lld/%8lld |\n",
                static_cast<long long>(s.nbRestarts + 1), static_cast<long long>(s.nbConflicts),
                static_cast<long long>(s.nbLearnedStore), static_cast<long long>(s.nbDeleted),
                static_cast<long long>(pct), static_cast<long long>(s.idxReduce - 1),
                static_cast<long long>(s.nbUnitLearned), static_cast<long long>(nbVars_));
    std::fflush(stdout);
}

void ProgressTableWriter::searchEnded() {
    std::lock_guard lock(outputMutex());
    std::fputs(ruleLine, stdout);
}

}  // namespace parvel::cli
