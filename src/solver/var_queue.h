// The variable-order heap: a binary max-heap of variables keyed on their
// activity, the most active at the top; and the move-to-front queue that
// focused mode can decide from instead (`moveQueue`, below).
//
// Every comparison is strict, so a variable only moves past a strictly less
// active one: among equal activities the heap keeps the order the variables
// were inserted in as far as the shape allows, which is what makes the
// first decisions of a fresh solver predictable (variable 0, then the
// highest index, then the next highest, ...).
//
// Assigned variables are not taken out when propagation assigns them; the
// decision procedure drops them lazily when they reach the top. So
// propagation never touches the heap.
//
// The heap reads the solver's activity vector in place (it holds a pointer
// to it, not a copy).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/error.h"

namespace parvel::solver {

class queue {
public:
    queue() = default;
    explicit queue(const std::vector<double>* activity) : activity_(activity) {}

    // A heap over `activity` holding every variable, inserted in index order.
    static queue newQueue(const std::vector<double>* activity) {
        queue q(activity);
        const auto n = static_cast<int32_t>(activity->size());
        q.content_.reserve(static_cast<size_t>(n));
        q.indices_.reserve(static_cast<size_t>(n));
        for (int32_t v = 0; v < n; ++v) q.insert(v);
        return q;
    }

    bool contains(int32_t n) const {
        return static_cast<size_t>(n) < indices_.size() && indices_[static_cast<size_t>(n)] >= 0;
    }
    bool empty() const { return content_.empty(); }
    int64_t len() const { return static_cast<int64_t>(content_.size()); }

    // Pre: `n` is not in the heap.
    void insert(int32_t n) {
        if (static_cast<size_t>(n) >= indices_.size()) indices_.resize(static_cast<size_t>(n) + 1, -1);
        indices_[static_cast<size_t>(n)] = static_cast<int32_t>(content_.size());
        content_.push_back(n);
        percolateUp(static_cast<int32_t>(content_.size()) - 1);
    }

    // The most active variable, left in place. Pre: not empty.
    int32_t top() const { return content_[0]; }

    // Removes and returns the most active variable.
    int32_t removeMin() {
        if (content_.empty()) fatal("removeMin on an empty variable heap");
        const int32_t x = content_[0];
        const int32_t last = content_.back();
        content_[0] = last;
        indices_[static_cast<size_t>(last)] = 0;
        indices_[static_cast<size_t>(x)] = -1;
        content_.pop_back();
        if (content_.size() > 1) percolateDown(0);
        return x;
    }

    // The activity of `n` has grown.
    void decrease(int32_t n) { percolateUp(indices_[static_cast<size_t>(n)]); }

    // Replaces the content by `ns` (each at most once, each below the length
    // of the index table) and restores the heap order bottom-up.
    void build(const std::vector<int32_t>& ns) {
        for (const int32_t v : content_) indices_[static_cast<size_t>(v)] = -1;
        content_.clear();
        for (const int32_t v : ns) {
            if (static_cast<size_t>(v) >= indices_.size()) fatal("variable beyond the heap's index table");
            indices_[static_cast<size_t>(v)] = static_cast<int32_t>(content_.size());
            content_.push_back(v);
        }
        for (int32_t i = static_cast<int32_t>(content_.size()) / 2 - 1; i >= 0; --i) percolateDown(i);
    }

private:
    static int32_t left(int32_t i) { return 2 * i + 1; }
    static int32_t right(int32_t i) { return 2 * i + 2; }
    static int32_t parent(int32_t i) { return (i - 1) >> 1; }
    double act(int32_t v) const { return (*activity_)[static_cast<size_t>(v)]; }

    void percolateUp(int32_t i) {
        const int32_t x = content_[static_cast<size_t>(i)];
        const double ax = act(x);
        while (i != 0) {
            const int32_t p = parent(i);
            const int32_t pv = content_[static_cast<size_t>(p)];
            if (!(ax > act(pv))) break;
            content_[static_cast<size_t>(i)] = pv;
            indices_[static_cast<size_t>(pv)] = i;
            i = p;
        }
        content_[static_cast<size_t>(i)] = x;
        indices_[static_cast<size_t>(x)] = i;
    }

    void percolateDown(int32_t i) {
        const int32_t x = content_[static_cast<size_t>(i)];
        const double ax = act(x);
        const auto size = static_cast<int32_t>(content_.size());
        while (left(i) < size) {
            int32_t child = left(i);
            if (right(i) < size &&
                act(content_[static_cast<size_t>(right(i))]) > act(content_[static_cast<size_t>(child)])) {
                child = right(i);
            }
            const int32_t cv = content_[static_cast<size_t>(child)];
            if (!(act(cv) > ax)) break;
            content_[static_cast<size_t>(i)] = cv;
            indices_[static_cast<size_t>(cv)] = i;
            i = child;
        }
        content_[static_cast<size_t>(i)] = x;
        indices_[static_cast<size_t>(x)] = i;
    }

    const std::vector<double>* activity_ = nullptr;
    std::vector<int32_t> content_;
    std::vector<int32_t> indices_;
};

// The decision queue of focused mode: every variable in one doubly linked
// list, ordered by the stamp of its last bump, the most recently bumped at
// the front. A conflict moves the variables it bumps to the front (in the
// order of their previous stamps, so that the relative order of those
// bumped together is kept), which costs O(1) each where the heap pays a
// logarithmic percolation; no floating-point activity is involved.
//
// Picking is amortised O(1) through a cached search position: every
// variable more recent than it is assigned. A decision walks from there
// towards the back to the first unassigned variable and stays there;
// unassigning a more recent variable (backtracking) or moving an
// unassigned one to the front moves the position up to it. The walk only
// ever passes variables that were assigned since the position last moved
// up, so its cost is paid for by the assignments.
class moveQueue {
public:
    bool empty() const { return last_ < 0; }
    int32_t size() const { return static_cast<int32_t>(stamp_.size()); }

    // Adds variables up to `n` - 1 that the queue does not hold yet, the
    // lowest index at the front (a fresh queue decides in index order).
    void grow(int32_t n) {
        const auto from = static_cast<int32_t>(stamp_.size());
        if (n <= from) return;
        prev_.resize(static_cast<size_t>(n), -1);
        next_.resize(static_cast<size_t>(n), -1);
        stamp_.resize(static_cast<size_t>(n), 0);
        for (int32_t v = n - 1; v >= from; --v) enqueue(v);
        search_ = last_;
    }

    int64_t stamp(int32_t v) const { return stamp_[static_cast<size_t>(v)]; }

    // Moves `v` to the front.
    void moveToFront(int32_t v) {
        if (v != last_) {
            dequeue(v);
            enqueue(v);
        } else {
            stamp_[static_cast<size_t>(v)] = ++clock_;
        }
    }

    // `v` became unassigned (or was moved to the front unassigned).
    void unassigned(int32_t v) {
        if (search_ < 0 || stamp_[static_cast<size_t>(v)] > stamp_[static_cast<size_t>(search_)]) search_ = v;
    }
    // Forgets the cached position: the next pick walks from the front.
    // For when variables were unassigned without telling the queue.
    void resetSearch() { search_ = last_; }

    // The most recently bumped variable for which `skip` is false, or -1;
    // the walk stays where it stopped. `skip` must hold for assigned
    // variables only (and those no decision may take).
    template <class Skip>
    int32_t next(Skip skip) {
        int32_t v = search_;
        while (v >= 0 && skip(v)) v = prev_[static_cast<size_t>(v)];
        if (v >= 0) search_ = v;
        return v;
    }

private:
    void enqueue(int32_t v) {
        const auto vi = static_cast<size_t>(v);
        prev_[vi] = last_;
        next_[vi] = -1;
        if (last_ >= 0) {
            next_[static_cast<size_t>(last_)] = v;
        } else {
            first_ = v;
        }
        last_ = v;
        stamp_[vi] = ++clock_;
    }
    void dequeue(int32_t v) {
        const auto vi = static_cast<size_t>(v);
        const int32_t p = prev_[vi], n = next_[vi];
        if (p >= 0) {
            next_[static_cast<size_t>(p)] = n;
        } else {
            first_ = n;
        }
        if (n >= 0) {
            prev_[static_cast<size_t>(n)] = p;
        } else {
            last_ = p;
        }
        if (search_ == v) search_ = n >= 0 ? n : p;
    }

    std::vector<int32_t> prev_, next_;  // towards the back, towards the front
    std::vector<int64_t> stamp_;
    int32_t first_ = -1, last_ = -1, search_ = -1;
    int64_t clock_ = 0;
};

}  // namespace parvel::solver
