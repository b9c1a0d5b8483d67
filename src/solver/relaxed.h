// A word written by one thread and read by others without a lock.
//
// The search thread is the only writer of the solver's counters; the
// progress task reads them while the search runs. Relaxed atomic loads and
// stores are enough (no reading thread needs the values to agree with each
// other) and compile to plain moves, so the hot path pays nothing: an
// increment is a relaxed load and a relaxed store, not a locked add.
#pragma once

#include <atomic>

namespace parvel::solver {

template <class T>
class Relaxed {
public:
    constexpr Relaxed() = default;
    constexpr Relaxed(T v) : v_(v) {}
    Relaxed(const Relaxed& o) : v_(o.load()) {}
    Relaxed& operator=(const Relaxed& o) {
        store(o.load());
        return *this;
    }

    T load() const { return v_.load(std::memory_order_relaxed); }
    void store(T v) { v_.store(v, std::memory_order_relaxed); }
    operator T() const { return load(); }
    Relaxed& operator=(T v) {
        store(v);
        return *this;
    }
    // Single-writer increments.
    Relaxed& operator++() {
        store(load() + 1);
        return *this;
    }
    Relaxed& operator+=(T d) {
        store(load() + d);
        return *this;
    }

private:
    std::atomic<T> v_{};
};

}  // namespace parvel::solver
