// Fuzz target for the search engine: the bytes describe a small problem of
// clauses, cardinality and PB constraints (weights up to 2^40, or near
// 2^60, where the cuts of conflict analysis pass the coefficient bound)
// over at most 10 variables, an optional objective, whether PB
// constraints are learned, and a few incremental steps (assumptions, added
// constraints). Every answer is checked against brute force and every
// model against the constraints; a mismatch aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "brute_force.h"
#include "solver/clause.h"
#include "solver/problem.h"
#include "solver/solver.h"

namespace {

using namespace parvel::solver;
using namespace parvel::fuzzing;

void check(bool ok) {
    if (!ok) std::abort();
}

Row readRow(Bytes& b, int n) {
    Row r;
    const int len = 1 + b.next() % 5;
    const uint8_t kind = b.next() % 3;
    int64_t total = 0;
    for (int i = 0; i < len; ++i) {
        r.lits.push_back(readLit(b, n));
        int64_t w = 1;
        if (kind == 2) {
            const uint8_t y = b.next();
            if ((y & 0xc0) == 0xc0) {
                w = (int64_t{1} << 60) - (y & 0x3f);  // five of them still add up in 63 bits
            } else {
                w = y & 0x80 ? (int64_t{1} << 31) + (int64_t{y} << 32) : 1 + y % 9;
            }
        }
        r.weights.push_back(w);
        total += w;
    }
    r.degree = kind == 0 ? 1 : 1 + static_cast<int64_t>(static_cast<__int128>(b.next()) * total / 256);
    return r;
}

ClausePtr make(const Row& r) {
    std::vector<Lit> ls;
    for (const int x : r.lits) ls.push_back(IntToLit(x));
    return Clause::NewPBClause(ls, r.weights, r.degree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    const bool pbLearning = (b.next() & 1) != 0;
    const int n = 1 + b.next() % 10;
    std::vector<Row> rows;
    const int m = b.next() % 12;
    for (int i = 0; i < m; ++i) rows.push_back(readRow(b, n));
    std::vector<int> costLits;
    std::vector<int64_t> costWeights;
    const int nc = b.next() % 5;
    for (int i = 0; i < nc; ++i) {
        costLits.push_back(readLit(b, n));
        costWeights.push_back(static_cast<int64_t>(b.next() % 13) - 3);
    }

    Problem pb;
    pb.NbVars = n;
    pb.model = Model(static_cast<size_t>(n), 0);
    for (const Row& r : rows) pb.Clauses.push_back(make(r));
    pb.simplifyPB();
    if (nc > 0) {
        std::vector<Lit> ls;
        for (const int x : costLits) ls.push_back(IntToLit(x));
        pb.minLits = ls;
        pb.minWeights = costWeights;
    }
    auto s = Solver::New(pb);
    s->setPBLearning(pbLearning);

    // Optimisation first when there is an objective, else plain solving.
    bool sat = false;
    int64_t best = INT64_MAX;
    for (uint32_t bits = 0; bits < (1u << n); ++bits) {
        if (!holds(rows, bits)) continue;
        sat = true;
        int64_t cost = 0;
        for (size_t i = 0; i < costLits.size(); ++i) {
            if (litTrue(costLits[i], bits)) cost += costWeights[i];
        }
        best = std::min(best, cost);
    }
    const Result r = s->Optimal(nullptr, nullptr);
    check(r.status == (sat ? Sat : Unsat));
    if (sat) {
        check(holds(rows, bitsOf(r.Model)));
        if (nc > 0) check(r.Weight == best);
    }
    if (nc > 0) return 0;  // the improving constraints changed the problem

    // Incremental steps on the same solver.
    std::vector<int> assumed;
    while (!b.done()) {
        if (b.next() % 2 == 0) {
            const Row add = readRow(b, n);
            rows.push_back(add);
            s->AppendClause(make(add));
        } else {
            assumed.clear();
            const int k = b.next() % 4;
            std::vector<Lit> ls;
            for (int i = 0; i < k; ++i) {
                assumed.push_back(readLit(b, n));
                ls.push_back(IntToLit(assumed.back()));
            }
            s->Assume(ls);
        }
        std::vector<Row> all = rows;
        for (const int a : assumed) all.push_back(Row{{a}, {1}, 1});
        bool any = false;
        for (uint32_t bits = 0; bits < (1u << n) && !any; ++bits) any = holds(all, bits);
        const Status st = s->Solve();
        check(st == (any ? Sat : Unsat));
        if (st == Sat) {
            check(holds(all, bitsOf(s->Model())));
        }
    }
    return 0;
}
