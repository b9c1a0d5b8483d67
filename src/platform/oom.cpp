#include "platform/oom.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace parvel {
namespace {

// Two fixed buffers so that a context can be rewritten while the handler may
// be reading the other one; the handler itself allocates nothing.
constexpr size_t contextSize = 4096;
char contexts[2][contextSize] = {"parvel", "parvel"};
std::atomic<int> active{0};
std::atomic_flag reporting = ATOMIC_FLAG_INIT;

void writeAll(const char* text, size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, len);
        if (n <= 0) return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

void onOutOfMemory() {
    // Only the first thread to run out reports; the others wait for the exit.
    if (reporting.test_and_set()) {
        for (;;) ::pause();
    }
    // Keep what was already printed (the "c solving" line): operator new is
    // never called with the stream's lock held by this thread.
    std::fflush(stdout);
    const char* context = contexts[active.load(std::memory_order_acquire)];
    writeAll(context, std::strlen(context));
    static const char suffix[] = ": out of memory\n";
    writeAll(suffix, sizeof suffix - 1);
    ::_exit(1);
}

}  // namespace

void initOutOfMemoryHandler() { std::set_new_handler(onOutOfMemory); }

void setOutOfMemoryContext(const std::string& context) {
    const int next = 1 - active.load(std::memory_order_relaxed);
    const size_t len = std::min(context.size(), contextSize - 1);
    std::memcpy(contexts[next], context.data(), len);
    contexts[next][len] = '\0';
    active.store(next, std::memory_order_release);
}

}  // namespace parvel
