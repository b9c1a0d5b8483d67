// The variable-order heap: a binary max-heap of variables keyed on their
// activity, the most active at the top.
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

}  // namespace parvel::solver
