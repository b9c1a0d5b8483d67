#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace parvel {
namespace {

std::mutex registryMutex;
std::function<void()> current;  // guarded by registryMutex

sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Lets the signals take their default action from now on: restores SIG_DFL
// and unblocks them in this thread, the only one that does not block them,
// so a pending or later signal kills the process.
void restoreDefault() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void watch() {
    const sigset_t set = watchedSignals();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    // Lock order: outputMutex, then registryMutex. Holding both while the
    // callback runs keeps the scope (and what its callback refers to) alive
    // and stops any printer from starting a new line.
    std::unique_lock out(outputMutex());
    std::unique_lock reg(registryMutex);
    if (!current) {
        reg.unlock();
        out.unlock();
        restoreDefault();
        ::raise(sig);
        return;
    }
    // A second signal while the best answer is being printed ends the
    // process at once.
    restoreDefault();
    current();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(128 + sig);
}

}  // namespace

void initInterrupts() {
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(watch).detach();
}

std::mutex& outputMutex() {
    static std::mutex mu;
    return mu;
}

InterruptScope::InterruptScope(std::function<void()> onInterrupt) {
    std::lock_guard lock(registryMutex);
    current = std::move(onInterrupt);
}

InterruptScope::~InterruptScope() {
    std::lock_guard lock(registryMutex);
    current = nullptr;
}

}  // namespace parvel
