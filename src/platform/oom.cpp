// Out-of-memory reporting: the new-handler, the terminate handler that
// catches what the new-handler cannot see, and the address-space cap that
// turns exhaustion into a failed allocation instead of the kernel's kill.
#include "platform/oom.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace parvel {
namespace {

// Two fixed buffers so that a context can be rewritten while the handler may
// be reading the other one; the handlers themselves allocate nothing.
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

// Prints "<context>: <what>" and ends the process with status 1. Only the
// first thread to get here reports; the others wait for the exit, so that
// the user sees one line whichever threads ran out together.
[[noreturn]] void report(const char* what) {
    if (reporting.test_and_set()) {
        for (;;) ::pause();
    }
    // Keep what was already printed (the "c solving" line): the handlers
    // are never entered with the stream's lock held by this thread.
    std::fflush(stdout);
    const char* context = contexts[active.load(std::memory_order_acquire)];
    writeAll(context, std::strlen(context));
    writeAll(": ", 2);
    writeAll(what, std::strlen(what));
    writeAll("\n", 1);
    ::_exit(1);
}

void onOutOfMemory() { report("out of memory"); }

// Memory also runs out where operator new is not involved, and those
// failures arrive as exceptions: a slab mapping that fails throws
// std::bad_alloc itself, a size no vector can hold throws std::length_error,
// and a thread whose stack cannot be mapped makes std::thread throw
// std::system_error. Escaping a worker thread (or main) any of them would
// end in std::terminate and an abort without a word, so terminate reports
// them like the new-handler does.
[[noreturn]] void onTerminate() {
    const std::exception_ptr current = std::current_exception();
    if (!current) report("internal error: terminate called without an exception");
    try {
        std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        report("out of memory");
    } catch (const std::length_error&) {
        report("out of memory");
    } catch (const std::system_error& e) {
        const auto code = e.code();
        if (code == std::errc::resource_unavailable_try_again || code == std::errc::not_enough_memory) {
            report("out of memory (cannot start a thread)");
        }
        report("internal error: unexpected system error");
    } catch (...) {
        report("internal error: unexpected exception");
    }
    report("internal error");  // not reached: every branch above reports
}

// Sanitizer runtimes reserve terabytes of address space for their shadow
// memory; a cap would stop them before main.
constexpr bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The value in KiB of the /proc/meminfo field `name` ("MemAvailable:"),
// or nothing when `text` has no such line.
std::optional<uint64_t> meminfoField(std::string_view text, std::string_view name) {
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, name.size()) != name) continue;
        std::string_view rest = line.substr(name.size());
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        uint64_t kib = 0;
        const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kib);
        if (ec != std::errc() || ptr == rest.data()) return std::nullopt;
        return kib;
    }
    return std::nullopt;
}

// The memory the system can give this process now, in bytes: what
// /proc/meminfo calls available plus free swap, or the machine's total
// when that cannot be read. The file is read in one go and scanned by
// hand: this runs at every start, and the stream functions took three
// times as long.
uint64_t obtainableMemory() {
    char buf[16384];
    size_t len = 0;
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (len < sizeof buf) {
            const ssize_t n = ::read(fd, buf + len, sizeof buf - len);
            if (n <= 0) break;
            len += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    const std::string_view text(buf, len);
    if (const auto available = meminfoField(text, "MemAvailable:")) {
        return (*available + meminfoField(text, "SwapFree:").value_or(0)) * 1024;
    }
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return 0;
    return (static_cast<uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
}

// With memory overcommitted, a process that touches more than the machine
// has is killed by the kernel without a word. Capping the address space at
// what the system can give (plus room for thread stacks and arena
// reservations that are never touched) makes the allocation that would go
// too far fail instead, and the handlers above report it. A lower limit set
// by the user stays; the hard limit is not changed.
void capAddressSpace() {
    if constexpr (sanitized()) return;
    const uint64_t obtainable = obtainableMemory();
    if (obtainable == 0) return;
    constexpr uint64_t headroom = uint64_t{1} << 30;
    const uint64_t cap = obtainable + headroom;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= cap) return;
    rlim_t wanted = static_cast<rlim_t>(cap);
    if (limit.rlim_max != RLIM_INFINITY) wanted = std::min(wanted, limit.rlim_max);
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_AS, &limit);
}

}  // namespace

void initOutOfMemoryHandler() {
    std::set_new_handler(onOutOfMemory);
    std::set_terminate(onTerminate);
    capAddressSpace();
}

void setOutOfMemoryContext(const std::string& context) {
    const int next = 1 - active.load(std::memory_order_relaxed);
    const size_t len = std::min(context.size(), contextSize - 1);
    std::memcpy(contexts[next], context.data(), len);
    contexts[next][len] = '\0';
    active.store(next, std::memory_order_release);
}

}  // namespace parvel
