#include "count/heuristic.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>

namespace parvel::count {
namespace {

// Bounds of the decomposition, in adjacency entries written: the clique
// edges of the constraints, then the fill edges of the elimination.
constexpr uint64_t maxGraphWork = 20'000'000;

}  // namespace

void Heuristic::build(const Engine& e, const std::vector<uint8_t>& determined, bool decomposition) {
    const auto n = static_cast<size_t>(e.nbVars());
    rank_.assign(n, 0);
    positive_.assign(n, 0);
    std::vector<int64_t> balance(n, 0);
    auto seeLit = [&](Lit l) { balance[static_cast<size_t>(l.Var().index())] += l.IsPositive() ? 1 : -1; };
    for (const auto& [a, b] : e.binaries()) {
        seeLit(a);
        seeLit(b);
    }
    groups_ = false;
    for (uint32_t i = 0; i < e.nbLongClauses(); ++i) {
        for (uint32_t k = 0; k < e.clauseSize(i); ++k) seeLit(e.clauseLits(i)[k]);
        if (e.clauseSize(i) >= groupSize) groups_ = true;
    }
    for (uint32_t j = 0; j < e.nbPBs(); ++j) {
        for (uint32_t k = 0; k < e.pbSize(j); ++k) seeLit(e.pbLits(j)[k]);
    }
    for (size_t v = 0; v < n; ++v) positive_[v] = balance[v] >= 0 ? 1 : 0;
    if (decomposition) decompose(e, determined);
}

// Centroid decomposition of the elimination forest: the node whose removal
// leaves no tree of more than half its tree's nodes gets level 0, the
// centroids of what is left level 1, and so on. The bags of one level
// separate the trees below them, and there are about log2(nodes) levels,
// where the depth of the elimination tree itself can be the number of
// nodes (a chain is eliminated from one end: deciding from the top, each
// decision takes one variable off the end and nothing ever splits).
std::vector<uint32_t> Heuristic::centroidLevels(const std::vector<int32_t>& nodes, const std::vector<int32_t>& parent) {
    const size_t n = parent.size();
    std::vector<uint32_t> start(n + 1, 0);
    for (int32_t v : nodes) {
        const int32_t p = parent[static_cast<size_t>(v)];
        if (p >= 0) {
            ++start[static_cast<size_t>(v) + 1];
            ++start[static_cast<size_t>(p) + 1];
        }
    }
    for (size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<int32_t> adj(start[n]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (int32_t v : nodes) {
        const int32_t p = parent[static_cast<size_t>(v)];
        if (p >= 0) {
            adj[fill[static_cast<size_t>(v)]++] = p;
            adj[fill[static_cast<size_t>(p)]++] = v;
        }
    }
    std::vector<uint32_t> level(n, 0);
    std::vector<uint8_t> removed(n, 0);
    std::vector<uint8_t> queued(n, 0);
    std::vector<int32_t> from(n, -1);
    std::vector<uint32_t> size(n, 0);
    std::vector<int32_t> tree;
    // FIFO of (a node of a tree still to cut, its level).
    std::vector<std::pair<int32_t, uint32_t>> work;
    for (int32_t v : nodes) {
        if (parent[static_cast<size_t>(v)] < 0) work.emplace_back(v, 0);
    }
    for (size_t w = 0; w < work.size(); ++w) {
        const auto [root, lvl] = work[w];
        // The tree of root, in breadth-first order.
        tree.clear();
        tree.push_back(root);
        from[static_cast<size_t>(root)] = -1;
        queued[static_cast<size_t>(root)] = 1;
        for (size_t i = 0; i < tree.size(); ++i) {
            const auto u = static_cast<size_t>(tree[i]);
            for (uint32_t k = start[u]; k < start[u + 1]; ++k) {
                const int32_t x = adj[k];
                const auto xi = static_cast<size_t>(x);
                if (removed[xi] || queued[xi]) continue;
                queued[xi] = 1;
                from[xi] = tree[i];
                tree.push_back(x);
            }
        }
        for (size_t i = tree.size(); i-- > 0;) {
            const auto u = static_cast<size_t>(tree[i]);
            size[u] += 1;
            if (from[u] >= 0) size[static_cast<size_t>(from[u])] += size[u];
        }
        // Walk down towards the heavy side while it holds more than half.
        const uint32_t total = size[static_cast<size_t>(root)];
        int32_t c = root;
        for (;;) {
            int32_t heavy = -1;
            const auto ci = static_cast<size_t>(c);
            for (uint32_t k = start[ci]; k < start[ci + 1]; ++k) {
                const int32_t x = adj[k];
                if (!removed[static_cast<size_t>(x)] && from[static_cast<size_t>(x)] == c &&
                    size[static_cast<size_t>(x)] * 2 > total) {
                    heavy = x;
                }
            }
            if (heavy < 0) break;
            c = heavy;
        }
        for (int32_t u : tree) {
            size[static_cast<size_t>(u)] = 0;
            queued[static_cast<size_t>(u)] = 0;
        }
        const auto ci = static_cast<size_t>(c);
        removed[ci] = 1;
        level[ci] = lvl;
        for (uint32_t k = start[ci]; k < start[ci + 1]; ++k) {
            if (!removed[static_cast<size_t>(adj[k])]) work.emplace_back(adj[k], lvl + 1);
        }
    }
    return level;
}

void Heuristic::decompose(const Engine& e, const std::vector<uint8_t>& determined) {
    const auto n = static_cast<size_t>(e.nbVars());
    auto alive = [&](int32_t v) { return !e.assigned(v) && !determined[static_cast<size_t>(v)]; };
    std::vector<std::vector<int32_t>> adj(n);
    uint64_t work = 0;
    std::vector<int32_t> scope;
    auto clique = [&]() {
        for (size_t i = 0; i < scope.size(); ++i) {
            for (size_t j = i + 1; j < scope.size(); ++j) {
                adj[static_cast<size_t>(scope[i])].push_back(scope[j]);
                adj[static_cast<size_t>(scope[j])].push_back(scope[i]);
            }
        }
    };
    auto addScope = [&](const Lit* lits, uint32_t len) {
        scope.clear();
        for (uint32_t k = 0; k < len; ++k) {
            if (alive(lits[k].Var().index())) scope.push_back(lits[k].Var().index());
        }
        work += scope.size() * scope.size();
        if (work > maxGraphWork) return false;
        clique();
        return true;
    };
    for (const auto& [a, b] : e.binaries()) {
        const Lit pair[2] = {a, b};
        if (!addScope(pair, 2)) return;
    }
    for (uint32_t i = 0; i < e.nbLongClauses(); ++i) {
        if (!addScope(e.clauseLits(i), e.clauseSize(i))) return;
    }
    for (uint32_t j = 0; j < e.nbPBs(); ++j) {
        if (!addScope(e.pbLits(j), e.pbSize(j))) return;
    }
    size_t nbAlive = 0;
    for (size_t v = 0; v < n; ++v) {
        std::vector<int32_t>& a = adj[v];
        std::sort(a.begin(), a.end());
        a.erase(std::unique(a.begin(), a.end()), a.end());
        if (alive(static_cast<int32_t>(v))) ++nbAlive;
    }

    // Min-degree elimination with a lazy heap of (degree, variable).
    using Item = std::pair<size_t, int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
    for (size_t v = 0; v < n; ++v) {
        if (alive(static_cast<int32_t>(v)) && !adj[v].empty()) heap.emplace(adj[v].size(), static_cast<int32_t>(v));
    }
    std::vector<uint8_t> gone(n, 0);
    std::vector<uint32_t> mark(n, 0);
    uint32_t stamp = 0;
    std::vector<int32_t> order;
    std::vector<int32_t> parent(n, -1);
    std::vector<std::vector<int32_t>> bagOf(n);
    uint32_t width = 0;
    std::vector<int32_t> merged;
    while (!heap.empty()) {
        const auto [deg, v] = heap.top();
        heap.pop();
        const auto vi = static_cast<size_t>(v);
        if (gone[vi] || adj[vi].size() != deg) continue;
        gone[vi] = 1;
        order.push_back(v);
        const std::vector<int32_t> nbrs = adj[vi];
        width = std::max(width, static_cast<uint32_t>(nbrs.size()));
        for (int32_t a : nbrs) {
            const auto ai = static_cast<size_t>(a);
            ++stamp;
            merged.clear();
            for (int32_t x : adj[ai]) {
                if (x != v && mark[static_cast<size_t>(x)] != stamp) {
                    mark[static_cast<size_t>(x)] = stamp;
                    merged.push_back(x);
                }
            }
            for (int32_t x : nbrs) {
                if (x != a && mark[static_cast<size_t>(x)] != stamp) {
                    mark[static_cast<size_t>(x)] = stamp;
                    merged.push_back(x);
                }
            }
            work += merged.size();
            if (work > maxGraphWork) {
                return;  // too costly: no decomposition
            }
            adj[ai].swap(merged);
            heap.emplace(adj[ai].size(), a);
        }
        bagOf[vi] = nbrs;
        adj[vi].clear();
        // Too wide to be used (below): no need to finish.
        if (static_cast<size_t>(width + 1) * 4 > nbAlive) return;
    }
    // A decomposition as wide as a good part of the formula separates
    // nothing worth its ranks.
    if (order.empty() || static_cast<size_t>(width + 1) * 4 > nbAlive) return;
    // The elimination tree: the parent of v is the neighbour eliminated
    // first after it. Each node stands for its bag, v with the neighbours
    // it had when eliminated.
    std::vector<uint32_t> pos(n, 0);
    for (size_t i = 0; i < order.size(); ++i) pos[static_cast<size_t>(order[i])] = static_cast<uint32_t>(i);
    for (int32_t v : order) {
        int32_t best = -1;
        for (int32_t u : bagOf[static_cast<size_t>(v)]) {
            if (best < 0 || pos[static_cast<size_t>(u)] < pos[static_cast<size_t>(best)]) best = u;
        }
        parent[static_cast<size_t>(v)] = best;
    }
    // Two ways to rank the bags from the top. Depth in the elimination
    // tree sweeps the formula from one end, as a dynamic program would:
    // each part met is the rest of the formula beyond one bag, at most
    // 2^(width+1) of them per bag, but each decision propagates over, and
    // each split reads, all of that rest. Centroid levels cut every tree
    // in the middle: about log2(nodes) levels of parts a few times smaller
    // each, but a part between two cuts has two bags for its boundary. So
    // the centroids are taken when the boundary's price, 2^width, stays
    // below the saving, nodes / log2(nodes): on chains, cycles and trees,
    // not on grids or bands.
    const auto nodes = static_cast<double>(order.size());
    const bool centroids = width < 30 && static_cast<double>(uint64_t{1} << width) * std::log2(nodes) < nodes;
    std::vector<uint32_t> varLevel(n, std::numeric_limits<uint32_t>::max());
    uint32_t maxLevel = 0;
    if (centroids) {
        // A variable takes the level of the first centroid whose bag holds it.
        const std::vector<uint32_t> level = centroidLevels(order, parent);
        for (int32_t c : order) {
            const uint32_t l = level[static_cast<size_t>(c)];
            maxLevel = std::max(maxLevel, l);
            varLevel[static_cast<size_t>(c)] = std::min(varLevel[static_cast<size_t>(c)], l);
            for (int32_t u : bagOf[static_cast<size_t>(c)])
                varLevel[static_cast<size_t>(u)] = std::min(varLevel[static_cast<size_t>(u)], l);
        }
    } else {
        // Depth counts from the last eliminated (the root).
        for (size_t i = order.size(); i-- > 0;) {
            const auto v = static_cast<size_t>(order[i]);
            varLevel[v] = parent[v] < 0 ? 0 : varLevel[static_cast<size_t>(parent[v])] + 1;
            maxLevel = std::max(maxLevel, varLevel[v]);
        }
    }
    for (int32_t v : order) rank_[static_cast<size_t>(v)] = maxLevel + 1 - varLevel[static_cast<size_t>(v)];
    width_ = width;
}

int64_t Heuristic::tightestGroup(const Component& c, const Components& comps, const Engine& e) const {
    const uint32_t* key = comps.storedKey(c);
    if (key == nullptr) return -1;
    const uint32_t nbLong = e.nbLongClauses();
    int64_t best = -1;
    uint32_t bestOpen = 0;
    // The key lists the variables, then the constraint ids in increasing
    // order: long clauses first, then PB constraints (three words each).
    for (uint32_t p = 1 + key[0]; p < c.keyLen && key[p] < nbLong; ++p) {
        const uint32_t cid = key[p];
        const uint32_t size = e.clauseSize(cid);
        if (size < groupSize) continue;
        const Lit* l = e.clauseLits(cid);
        uint32_t open = 0;
        uint32_t k = 0;
        for (; k < size; ++k) {
            const int8_t v = e.value(l[k]);
            if (v > 0) break;
            open += v == 0 ? 1 : 0;
        }
        // A key inherited by a skipped split still lists clauses that
        // hold since.
        if (k < size || open == 0) continue;
        if (best < 0 || open < bestOpen) {
            best = cid;
            bestOpen = open;
            if (open <= 2) break;  // none is tighter
        }
    }
    return best;
}

Lit Heuristic::pick(const Component& c, const Components& comps, const Engine& e, double activityWeight) const {
    int32_t best = -1;
    double bestScore = -1;
    uint32_t bestRank = 0;
    const double weight = activityWeight / e.activityScale();
    auto consider = [&](int32_t v) {
        const uint32_t rank = rank_[static_cast<size_t>(v)];
        if (rank < bestRank) return;
        const double score = comps.occurrences(v) + weight * e.activity(v);
        if (rank > bestRank || score > bestScore) {
            best = v;
            bestScore = score;
            bestRank = rank;
        }
    };
    const int64_t group = groups_ && width_ == 0 ? tightestGroup(c, comps, e) : -1;
    if (group >= 0) {
        const auto cid = static_cast<uint32_t>(group);
        const Lit* l = e.clauseLits(cid);
        for (uint32_t k = 0; k < e.clauseSize(cid); ++k) {
            if (e.value(l[k]) == 0) consider(l[k].Var().index());
        }
    } else {
        for (uint32_t i = c.begin; i < c.end; ++i) {
            const int32_t v = comps.vars[i];
            if (!e.assigned(v)) consider(v);  // an inherited range holds assigned variables
        }
    }
    // Which value goes first does not change the count, only how soon the
    // search learns: the literal seen less often in the input is tried
    // first, as it leaves more constraints open and so fails sooner where
    // a branch has no model.
    return Var(best).SignedLit(positive_[static_cast<size_t>(best)] != 0);
}

}  // namespace parvel::count
