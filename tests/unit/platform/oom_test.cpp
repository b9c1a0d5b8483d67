// Memory failures of every shape end in "<context>: out of memory" and
// status 1: through operator new, and through the exceptions that reach
// std::terminate from the main thread or a worker.
#include "platform/oom.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace parvel {
namespace {

// AddressSanitizer and ThreadSanitizer bring their own allocator, which
// reports a huge request itself instead of failing it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitizerAllocator = true;
#else
constexpr bool sanitizerAllocator = false;
#endif
#else
constexpr bool sanitizerAllocator = false;
#endif

class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs `body` in a process that has the handlers installed.
template <typename Body>
void failing(const char* context, Body body) {
    initOutOfMemoryHandler();
    setOutOfMemoryContext("an earlier stage");
    setOutOfMemoryContext(context);
    body();
}

TEST_F(OutOfMemory, OperatorNewFailureReportsTheLatestContext) {
    if (sanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator reports huge requests itself";
    EXPECT_EXIT(failing("could not solve \"x.cnf\"",
                        [] {
                            std::vector<std::vector<char>> hog;
                            for (;;) hog.emplace_back(size_t{1} << 40);
                        }),
                ::testing::ExitedWithCode(1), "^could not solve \"x.cnf\": out of memory\n$");
}

TEST_F(OutOfMemory, ExceptionsThatReachTerminate) {
    struct Row {
        const char* name;
        void (*raise)();
        const char* expected;
    };
    const Row rows[] = {
        {"bad_alloc thrown by hand", [] { throw std::bad_alloc(); }, "^ctx: out of memory\n$"},
        {"length_error of a huge reserve",
         [] {
             std::vector<int> v;
             v.reserve(v.max_size() + 1);
         },
         "^ctx: out of memory\n$"},
        {"thread that cannot start", [] { throw std::system_error(EAGAIN, std::generic_category(), "pthread_create"); },
         "^ctx: out of memory \\(cannot start a thread\\)\n$"},
        {"any other exception", [] { throw 42; }, "^ctx: internal error: unexpected exception\n$"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // On the main thread, with nothing to catch it (the test framework
        // would, so it leaves through a noexcept frame instead).
        EXPECT_EXIT(failing("ctx", [&]() noexcept { row.raise(); }), ::testing::ExitedWithCode(1), row.expected);
        // On a worker, where it would otherwise abort the process silently.
        EXPECT_EXIT(failing("ctx",
                            [&] {
                                std::thread worker(row.raise);
                                worker.join();
                            }),
                    ::testing::ExitedWithCode(1), row.expected);
    }
}

}  // namespace
}  // namespace parvel
