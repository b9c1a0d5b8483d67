// The progress table of a verbose Solve.
//
// A task of its own prints the table header, then one row every 3 seconds
// with counters read from the solver while it searches, until `stop`.
// `stop` hands the task its stop signal and returns once the task has
// ended, so no row can follow what the caller prints next (the closing rule
// line).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace parvel::solver {

class Solver;

class ProgressTable {
public:
    ProgressTable() = default;
    ~ProgressTable() { stop(); }
    ProgressTable(const ProgressTable&) = delete;
    ProgressTable& operator=(const ProgressTable&) = delete;

    void start(const Solver& s);
    void stop();

    // The row period is 3 seconds; tests shorten it to see rows quickly.
    static void setPeriodForTesting(std::chrono::milliseconds period);

private:
    void run(const Solver& s);

    std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::thread task_;
};

}  // namespace parvel::solver
