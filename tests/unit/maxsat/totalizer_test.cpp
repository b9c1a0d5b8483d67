// The incremental totalizer against counting, in both encodings: output j
// must be forced whenever more than j inputs are true, and only then.
#include "maxsat/totalizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "solver/slice.h"

namespace parvel::maxsat {
namespace {

using solver::Lit;

// An engine over n free variables (the inputs).
std::unique_ptr<solver::Solver> engineOver(int n) {
    std::vector<std::vector<int64_t>> cs;
    for (int v = 1; v <= n; ++v) cs.push_back({v, -v});  // names every variable, constrains none
    solver::Problem pb = solver::ParseSlice(cs);
    pb.NbVars = n;
    pb.model.resize(static_cast<size_t>(n), 0);
    return solver::Solver::New(pb);
}

TEST(Totalizer, OutputsCountTheTrueInputsAsTheBoundGrows) {
    for (const auto& [n, encoding] : {std::pair{1, Encoding::counters}, {2, Encoding::counters}, {3, Encoding::counters},
                                     {5, Encoding::counters}, {8, Encoding::counters}, {1, Encoding::clauses},
                                     {2, Encoding::clauses}, {3, Encoding::clauses}, {5, Encoding::clauses},
                                     {8, Encoding::clauses}}) {
        auto s = engineOver(n);
        std::vector<Lit> inputs;
        for (int v = 1; v <= n; ++v) inputs.push_back(solver::IntToLit(v));
        Totalizer t(inputs, encoding);
        EXPECT_EQ(t.size(), n);
        // Extended a step at a time, as the core-guided search does, and
        // beyond the size, which must change nothing.
        for (int k = 1; k <= n + 1; ++k) {
            t.extend(*s, k);
            ASSERT_EQ(t.nbOutputs(), std::min(k, n));
            for (uint32_t mask = 0; mask < (1u << n); ++mask) {
                std::vector<Lit> assume;
                int ones = 0;
                for (int v = 0; v < n; ++v) {
                    const bool on = (mask >> v) & 1;
                    ones += on;
                    assume.push_back(solver::IntToLit(on ? v + 1 : -(v + 1)));
                }
                for (int j = 0; j < t.nbOutputs(); ++j) {
                    std::vector<Lit> with = assume;
                    with.push_back(~t.out(j));
                    s->Assume(with);
                    const bool sat = s->Solve() == solver::Sat;
                    EXPECT_EQ(sat, ones <= j) << "encoding " << static_cast<int>(encoding) << " n " << n << " k " << k << " mask " << mask << " output " << j;
                }
            }
            s->Assume({});
        }
    }
}

}  // namespace
}  // namespace parvel::maxsat
