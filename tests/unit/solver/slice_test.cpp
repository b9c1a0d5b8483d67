// What ParseSlice builds from integer clauses, and the caller's contract.
#include "solver/slice.h"

#include <gtest/gtest.h>

#include "model_helpers.h"

namespace parvel::solver {
namespace {

using testing::expectShape;
using testing::Shape;
using testing::shapeOf;

// Runs ParseSlice over a table of integer clause lists and compares the resulting shape and model
// size with hand-written expectations. Death tests then check that malformed literals abort with a
// specific message.
TEST(ParseSlice, Builds) {
    struct Row {
        const char* name;
        std::vector<std::vector<int64_t>> cnf;
        Shape want;
        // One entry per variable up to the largest absolute literal: {5, -2} and {-2, 3} give 5,
        // though 1 and 4 never occur.
        size_t modelSize;
    } rows[] = {
        {"unit then simplification", {{1, 2}, {-1}}, {2, 0, Sat, {-1, 2}, {}}, 2},
        {"contradicting units", {{1}, {-1}}, {1, 0, Unsat, {1, -1}, {}}, 1},
        {"repeated unit kept twice", {{2}, {2}, {1, 3}}, {3, 0, Indet, {2, 2}, {{1, 3}}}, 3},
        {"empty clause", {{}}, {0, 0, Unsat, {}, {}}, 0},
        {"empty clause after others", {{1, 4}, {2}, {}}, {4, 0, Unsat, {2}, {}}, 4},
        {"variables counted from the largest", {{5, -2}, {-2, 3}}, {5, 0, Indet, {}, {{5, -2}, {-2, 3}}}, 5},
    };
    for (const auto& r : rows) {
        Problem pb = ParseSlice(r.cnf);
        expectShape(shapeOf(pb), r.want, r.name);
        EXPECT_EQ(pb.model.size(), r.modelSize) << r.name;
    }
}

TEST(ParseSlice, ContractViolations) {
    EXPECT_DEATH(ParseSlice({{0}}), "null unit clause");
    // The message prints codes: 3 has already become 4, while the 2 after the null literal still
    // reads 0.
    EXPECT_DEATH(ParseSlice({{3, 0, 2}}), "null literal in clause \\[4 0 0\\]");
    // One more than maxNbVars, which is 2^30 - 1.
    EXPECT_DEATH(ParseSlice({{1, 1073741824}}), "literal 1073741824 out of range in clause");
}

}  // namespace
}  // namespace parvel::solver
