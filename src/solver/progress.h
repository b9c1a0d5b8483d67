// The progress task of a `Solve` with a progress observer.
//
// `start` starts a task that tells the observer that a search begins, then
// hands it a sample of the solver's counters every period (3 seconds) while
// the search has no answer. The search runs meanwhile: the observer may
// wait for its own reasons before it writes anything. `stop` ends the task
// and returns once it has ended, then tells the observer, on the calling
// thread, that the search is over, so nothing the task writes can follow
// what the observer writes at the end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "solver/observer.h"

namespace parvel::solver {

class Solver;

class ProgressTask {
public:
    ProgressTask() = default;
    ~ProgressTask() { stop(); }
    ProgressTask(const ProgressTask&) = delete;
    ProgressTask& operator=(const ProgressTask&) = delete;

    void start(const Solver& s, ProgressObserver& observer);
    void stop();

    // The period is 3 seconds; tests shorten it to see samples quickly.
    static void setPeriodForTesting(std::chrono::milliseconds period);

private:
    void run(const Solver& s);

    ProgressObserver* observer_ = nullptr;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::thread task_;
};

}  // namespace parvel::solver
