/*
 * Samples a running solver from a second thread at fixed deadlines, until a mutex-guarded flag
 * wakes and ends it.
 */
#include "solver/progress.h"

#include <atomic>

#include "solver/solver.h"

namespace parvel::solver {
namespace {

std::atomic<int64_t> periodMs{3000};

}  // namespace

void ProgressTask::setPeriodForTesting(std::chrono::milliseconds period) { periodMs = period.count(); }

void ProgressTask::start(const Solver& s, ProgressObserver& observer) {
    observer_ = &observer;
    stopping_ = false;
    task_ = std::thread([this, &s] { run(s); });
}

void ProgressTask::stop() {
    // Without a running task there is nothing to join, so a repeated stop reports no second end.
    if (!task_.joinable()) return;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    task_.join();
    observer_->searchEnded();
}

void ProgressTask::run(const Solver& s) {
    observer_->searchStarted();
    const auto period = std::chrono::milliseconds(periodMs.load());
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(mu_);
    for (;;) {
        if (cv_.wait_until(lock, next, [this] { return stopping_; })) return;
        // Counted from the last deadline, not from now, so slow samples cause no drift.
        next += period;
        if (s.status() != Indet) continue;
        // Unlocked so that stop can set the flag during a slow sample; the next wait checks it
        // first.
        lock.unlock();
        observer_->sample(s.progress());
        lock.lock();
    }
}

}  // namespace parvel::solver
