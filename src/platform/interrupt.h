// What an interrupted run prints.
//
// Users run optimisation under a time limit that ends the process with
// SIGTERM or SIGINT; the best model found so far must not be lost. The
// signals are blocked in every thread (`initInterrupts` runs in main before
// any other thread exists, and threads inherit the mask) and taken with
// sigwait on a dedicated thread, so no code runs in a signal handler and
// the search threads need not cooperate.
//
// A mode that has something to say on interruption installs an
// `InterruptScope` with a callback. On the first signal the watcher thread
// takes `outputMutex()` (every printer holds it while writing a line, so no
// partial line is ever cut), runs the callback, flushes standard output and
// ends the process with status 128 + the signal number. Without a scope, or
// on a second signal, the signal takes its default action.
#pragma once

#include <functional>
#include <mutex>

namespace parvel {

// Blocks SIGINT and SIGTERM and starts the watcher thread. Call once, from
// main, before starting any other thread.
void initInterrupts();

// The lock under which every line of results is printed.
std::mutex& outputMutex();

class InterruptScope {
public:
    // `onInterrupt` runs on the watcher thread with outputMutex() held.
    explicit InterruptScope(std::function<void()> onInterrupt);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
};

}  // namespace parvel
