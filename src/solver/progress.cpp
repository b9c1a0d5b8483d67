#include "solver/progress.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "platform/interrupt.h"
#include "solver/solver.h"

namespace parvel::solver {
namespace {

std::atomic<int64_t> periodMs{3000};

void printRow(const Solver& s) {
    const int64_t learned = s.stats.NbLearned.load();
    const int64_t deleted = s.stats.NbDeleted.load();
    // Nothing learned yet: nothing deleted either, so 0%.
    const int64_t pct =
        learned == 0 ? 0
                     : static_cast<int64_t>(static_cast<double>(deleted) * 100.0 / static_cast<double>(learned));
    std::lock_guard lock(outputMutex());
    std::printf("c | %8lld | %11lld | %9lld | %9lld | %3lld%% | %6lld | %8lld/%8lld |\n",
                static_cast<long long>(s.stats.NbRestarts.load() + 1),
                static_cast<long long>(s.stats.NbConflicts.load()),
                static_cast<long long>(s.wl.nbLearnedStore.load()), static_cast<long long>(deleted),
                static_cast<long long>(pct), static_cast<long long>(s.wl.idxReduce.load() - 1),
                static_cast<long long>(s.stats.NbUnitLearned.load()), static_cast<long long>(s.nbVars()));
    std::fflush(stdout);
}

}  // namespace

void ProgressTable::setPeriodForTesting(std::chrono::milliseconds period) { periodMs = period.count(); }

void ProgressTable::start(const Solver& s) {
    stopping_ = false;
    task_ = std::thread([this, &s] { run(s); });
}

void ProgressTable::stop() {
    if (!task_.joinable()) return;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    task_.join();
}

void ProgressTable::run(const Solver& s) {
    {
        std::lock_guard lock(outputMutex());
        std::fputs("c ======================================================================================\n"
                   "c | Restarts |  Conflicts  |  Learned  |  Deleted  | Del% | Reduce |   Units learned   |\n"
                   "c ======================================================================================\n",
                   stdout);
        std::fflush(stdout);
    }
    const auto period = std::chrono::milliseconds(periodMs.load());
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(mu_);
    for (;;) {
        if (cv_.wait_until(lock, next, [this] { return stopping_; })) return;
        next += period;
        if (s.status() != Indet) continue;
        lock.unlock();
        printRow(s);
        lock.lock();
    }
}

}  // namespace parvel::solver
