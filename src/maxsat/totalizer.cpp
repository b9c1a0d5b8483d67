// The incremental totalizer. The tree is built level by level (pairing
// neighbours, an odd one out moving up unpaired), so children always
// precede parents and `extend` is one pass in index order, with no
// recursion whatever the number of inputs.
#include "maxsat/totalizer.h"

#include <algorithm>
#include <utility>

namespace parvel::maxsat {

using solver::Clause;
using solver::Lit;

// Leaves take indices 0 to n - 1 in input order, and the root, when there is more than one input,
// is pushed last. With five inputs and the tree encoding, the first level gives nodes 5 (0, 1) and
// 6 (2, 3) and carries leaf 4 up, the next gives 7 (5, 6), and the last gives the root 8 (7, 4).
Totalizer::Totalizer(std::vector<Lit> inputs, Encoding encoding) : encoding_(encoding) {
    std::vector<int32_t> level;
    nodes_.reserve(2 * inputs.size());
    for (const Lit l : inputs) {
        level.push_back(static_cast<int32_t>(nodes_.size()));
        nodes_.push_back(Node{-1, -1, 1, {l}});
    }
    if (encoding_ == Encoding::counters) {
        // The two child indices are fillers: extendCounters reads only the root's size and
        // outputs. A lone input gets no root, so its leaf stays last and answers for itself.
        if (nodes_.size() > 1) nodes_.push_back(Node{0, 0, static_cast<int64_t>(inputs.size()), {}});
        return;
    }
    while (level.size() > 1) {
        std::vector<int32_t> up;
        for (size_t i = 0; i + 1 < level.size(); i += 2) {
            const int32_t a = level[i], b = level[i + 1];
            up.push_back(static_cast<int32_t>(nodes_.size()));
            nodes_.push_back(Node{a, b, nodes_[static_cast<size_t>(a)].size + nodes_[static_cast<size_t>(b)].size, {}});
        }
        if (level.size() % 2 == 1) up.push_back(level.back());
        level = std::move(up);
    }
}

void Totalizer::extendCounters(solver::Solver& engine, int64_t k) {
    Node& root = nodes_.back();
    const int64_t n = root.size;
    const auto want = static_cast<size_t>(std::min(k, n));
    for (size_t j = root.out.size(); j < want; ++j) {
        const Lit o = engine.NewVar().SignedLit(false);
        root.out.push_back(o);
        // With four inputs and j = 1 the degree is 3: while o is false, three of the inputs must
        // be false, and once o is true its weight of 3 meets the degree alone.
        const int64_t degree = n - static_cast<int64_t>(j);
        std::vector<Lit> lits;
        std::vector<int64_t> weights;
        lits.reserve(static_cast<size_t>(n) + 1);
        weights.reserve(static_cast<size_t>(n) + 1);
        for (size_t i = 0; i + 1 < nodes_.size(); ++i) {
            lits.push_back(~nodes_[i].out[0]);
            weights.push_back(1);
        }
        lits.push_back(o);
        weights.push_back(degree);
        engine.AppendClause(Clause::NewPBClause(std::move(lits), std::move(weights), degree));
        // Read backwards, this makes a false output force every higher one false, so assuming a
        // single output false is enough for a bound.
        if (j > 0) engine.AppendClause(Clause::NewClause({~o, root.out[j - 1]}));
    }
}

void Totalizer::extend(solver::Solver& engine, int64_t k) {
    if (nodes_.size() == 1) return;  // a single input is its own output
    if (encoding_ == Encoding::counters) {
        extendCounters(engine, k);
        return;
    }
    // By the time a parent is reached, its children already have their outputs for this k.
    for (Node& n : nodes_) {
        if (n.left < 0) continue;
        const auto want = static_cast<size_t>(std::min(k, n.size));
        const size_t old = n.out.size();
        if (want <= old) continue;
        for (size_t j = old; j < want; ++j) n.out.push_back(engine.NewVar().SignedLit(false));
        const std::vector<Lit>& a = nodes_[static_cast<size_t>(n.left)].out;
        const std::vector<Lit>& b = nodes_[static_cast<size_t>(n.right)].out;
        // i, j: how many of each child's inputs are true (0: no condition).
        for (size_t i = 0; i <= a.size(); ++i) {
            for (size_t j = 0; j <= b.size(); ++j) {
                const size_t sum = i + j;
                // Sums up to `old` got their clauses in earlier calls. A node over two leaves,
                // taken from k = 1 to k = 2, adds just (~a_0 | ~b_0 | r_1).
                if (sum <= old || sum > want) continue;
                std::vector<Lit> c;
                if (i > 0) c.push_back(~a[i - 1]);
                if (j > 0) c.push_back(~b[j - 1]);
                c.push_back(n.out[sum - 1]);
                engine.AppendClause(Clause::NewClause(std::move(c)));
            }
        }
    }
}

}  // namespace parvel::maxsat
