#include "explain/propagation.h"

#include <algorithm>
#include <functional>

namespace parvel::explain {

void Problem::Checker::sync(const Problem& pb) {
    if (pb.Clauses.size() < nbCompiled) truncate(pb.Clauses.size());
    while (nbCompiled < pb.Clauses.size()) {
        if (!compile(pb.Clauses[nbCompiled])) {
            rebuild(pb);
            return;
        }
    }
}

void Problem::Checker::rebuild(const Problem& pb) {
    clear();
    index = VarIndex::of(pb.Clauses, pb.NbVars);
    nbCompiled = 0;
    lits.clear();
    start.assign(1, 0);
    occ.assign(2 * static_cast<size_t>(index.size()), {});
    small.clear();
    value.assign(static_cast<size_t>(index.size()), 0);
    queuedFor.clear();
    for (const auto& c : pb.Clauses) compile(c);  // cannot fail: every variable is indexed
}

bool Problem::Checker::compile(const std::vector<int64_t>& clause) {
    const size_t first = lits.size();
    for (int64_t lit : clause) {
        const int32_t v = index.index(varOf(lit));
        if (v < 0) {
            lits.resize(first);
            return false;
        }
        lits.push_back(2 * v + (lit < 0 ? 1 : 0));
    }
    const auto i = static_cast<int32_t>(nbCompiled);
    for (size_t k = first; k < lits.size(); ++k) {
        auto& list = occ[static_cast<size_t>(lits[k])];
        if (list.empty() || list.back() != i) list.push_back(i);
    }
    // A clause of one distinct literal (1, or 1 1) can be unit from the start.
    bool oneLiteral = true;
    for (size_t k = first; k < lits.size(); ++k) oneLiteral = oneLiteral && lits[k] == lits[first];
    if (oneLiteral) small.push_back(i);
    start.push_back(lits.size());
    queuedFor.push_back(0);
    ++nbCompiled;
    return true;
}

void Problem::Checker::truncate(size_t n) {
    while (nbCompiled > n) {
        const auto i = static_cast<int32_t>(--nbCompiled);
        for (size_t k = start[nbCompiled]; k < start[nbCompiled + 1]; ++k) {
            auto& list = occ[static_cast<size_t>(lits[k])];
            if (!list.empty() && list.back() == i) list.pop_back();
        }
        if (!small.empty() && small.back() == i) small.pop_back();
        lits.resize(start[nbCompiled]);
        start.pop_back();
    }
    queuedFor.resize(nbCompiled);
}

void Problem::Checker::setInitial(int32_t v, int8_t val) {
    if (value[static_cast<size_t>(v)] == 0) trail.push_back(v);
    value[static_cast<size_t>(v)] = val;
}

void Problem::Checker::clear() {
    for (int32_t v : trail) value[static_cast<size_t>(v)] = 0;
    trail.clear();
}

bool Problem::Checker::propagate(std::vector<bool>& tagged, size_t nbTagged) {
    const std::greater<int32_t> later;  // makes the heaps min-heaps
    uint64_t pass = stamp + 1;
    heap.clear();
    next.clear();
    auto enqueue = [&](int32_t j, uint64_t p) {
        uint64_t& q = queuedFor[static_cast<size_t>(j)];
        if (q == p) return;
        q = p;
        if (p == pass) {
            heap.push_back(j);
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            next.push_back(j);
        }
    };

    // First pass: the clauses that can be unit or false before anything is
    // propagated are those of at most one distinct literal and those holding
    // an initially false literal; every other clause has two distinct
    // literals that are not false.
    for (int32_t j : small) enqueue(j, pass);
    for (int32_t v : trail) {
        const int32_t falseLit = 2 * v + (value[static_cast<size_t>(v)] > 0 ? 1 : 0);
        for (int32_t j : occ[static_cast<size_t>(falseLit)]) enqueue(j, pass);
    }

    bool conflict = false;
    for (;;) {
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const int32_t j = heap.back();
            heap.pop_back();

            int32_t unit = -1;
            bool open = false;  // satisfied, or two distinct unassigned literals
            for (size_t k = start[static_cast<size_t>(j)]; k < start[static_cast<size_t>(j) + 1]; ++k) {
                const int32_t lit = lits[k];
                const int8_t val = value[static_cast<size_t>(lit >> 1)];
                if (val == 0) {
                    if (unit < 0) {
                        unit = lit;
                    } else if (lit != unit) {
                        open = true;
                        break;
                    }
                } else if ((val > 0) == ((lit & 1) == 0)) {
                    open = true;
                    break;
                }
            }
            if (open) continue;
            if (static_cast<size_t>(j) < nbTagged) tagged[static_cast<size_t>(j)] = true;
            if (unit < 0) {
                conflict = true;
                break;
            }
            const int32_t v = unit >> 1;
            value[static_cast<size_t>(v)] = (unit & 1) ? -1 : 1;
            trail.push_back(v);
            // Clauses that just lost a literal: later ones are met again in
            // this pass, earlier ones in the next.
            for (int32_t k : occ[static_cast<size_t>(unit ^ 1)]) enqueue(k, k > j ? pass : pass + 1);
        }
        if (conflict || next.empty()) break;
        ++pass;
        heap.swap(next);
        next.clear();
        std::make_heap(heap.begin(), heap.end(), later);
    }
    stamp = pass + 1;
    return conflict;
}

}  // namespace parvel::explain
