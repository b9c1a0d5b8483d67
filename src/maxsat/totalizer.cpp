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

Totalizer::Totalizer(std::vector<Lit> inputs) {
    std::vector<int32_t> level;
    nodes_.reserve(2 * inputs.size());
    for (const Lit l : inputs) {
        level.push_back(static_cast<int32_t>(nodes_.size()));
        nodes_.push_back(Node{-1, -1, 1, {l}});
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

void Totalizer::extend(solver::Solver& engine, int64_t k) {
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
