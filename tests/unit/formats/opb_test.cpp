// The OPB reader: what each kind of line becomes, and every failure message.
#include "formats/opb.h"

#include <gtest/gtest.h>

#include <string>

namespace parvel::solver {
namespace {

// Checks what ParseOPB makes of pseudo-Boolean text: the objective, the constraints after
// simplification, and the exact text of each failure. Inputs that may fail go through read, which
// returns the Expected as it is; inputs that must parse go through readOk, which calls read and
// unwraps the result. The ints and weights helpers then flatten literals and clauses into plain
// vectors, so that expectations can be written as signed variable numbers and coefficients. Each
// test builds its own text and shares nothing with the others.
Expected<Problem> read(const std::string& text) {
    Input in(text);
    return ParseOPB(in);
}

// A function that returns a value cannot use the ASSERT macros, so a failure is recorded with
// EXPECT and an empty Problem is returned. The calling test then carries on, and its own checks
// may fail as well.
Problem readOk(const std::string& text) {
    auto pb = read(text);
    EXPECT_TRUE(pb.ok()) << pb.error().message;
    if (!pb.ok()) return Problem{};
    // The problem sits inside a local Expected, so without the move it would be copied.
    return std::move(*pb);
}

std::vector<int> ints(const std::vector<Lit>& lits) {
    std::vector<int> out;
    for (Lit l : lits) out.push_back(l.Int());
    return out;
}

// Keeps the order in which the clause stores its literals, so expected values have to be listed in
// that order.
std::vector<int> ints(const Clause& c) {
    std::vector<int> out;
    for (int i = 0; i < c.Len(); ++i) out.push_back(c.Get(i).Int());
    return out;
}

// Entry i belongs to entry i of ints(c).
std::vector<int64_t> weights(const Clause& c) {
    std::vector<int64_t> out;
    for (int i = 0; i < c.Len(); ++i) out.push_back(c.Weight(i));
    return out;
}

TEST(ParseOPB, ObjectiveAndConstraint) {
    Problem pb = readOk("* #variable= 2 #constraint= 1\nmin: +1 x1 +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n");
    EXPECT_EQ(pb.NbVars, 2);
    EXPECT_EQ(pb.status, Indet);
    ASSERT_TRUE(pb.minLits && pb.minWeights);
    EXPECT_EQ(ints(*pb.minLits), (std::vector<int>{1, 2}));
    EXPECT_EQ(*pb.minWeights, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(pb.costOffset, 0);
    ASSERT_EQ(pb.Clauses.size(), 1u);
    // With weights 1 and bound 1 this says no more than the clause x1 or x2, yet it is kept with
    // explicit weights.
    EXPECT_TRUE(pb.Clauses[0]->PseudoBoolean());
    EXPECT_EQ(weights(*pb.Clauses[0]), (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(pb.Clauses[0]->Cardinality(), 1);
    EXPECT_EQ(pb.model.size(), 2u);
}

TEST(ParseOPB, NegativeObjectiveTermsAreNormalised) {
    // -1 x1 +3 ~x2 +0 x3: -1 + 1*~x1 + 3*~x2, the zero term dropped.
    Problem pb = readOk("min: -1 x1 +3 ~x2 +0 x3 ;\n");
    ASSERT_TRUE(pb.minLits && pb.minWeights);
    EXPECT_EQ(ints(*pb.minLits), (std::vector<int>{-1, -2}));
    EXPECT_EQ(*pb.minWeights, (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(pb.costOffset, -1);
    // x3 still counts as a variable although its zero term has left the objective.
    EXPECT_EQ(pb.NbVars, 3);

    // A later objective replaces an earlier one, offset included; an empty one is an objective.
    Problem later = readOk("min: -5 x1 ;\nmin: x2 ;\n");
    EXPECT_EQ(ints(*later.minLits), (std::vector<int>{2}));
    // The first objective alone would leave an offset of -5, because -5 x1 is -5 + 5 ~x1.
    EXPECT_EQ(later.costOffset, 0);
    Problem empty = readOk("min: ;\n+1 x1 +1 x2 >= 1 ;\n");
    // An objective without terms is present but empty, whereas a file without a "min:" line has
    // none at all. The optional keeps the two apart.
    ASSERT_TRUE(empty.minLits.has_value());
    EXPECT_TRUE(empty.minLits->empty());
    Problem none = readOk("+1 x1 +1 x2 >= 1 ;\n");
    EXPECT_FALSE(none.minLits.has_value());
}

TEST(ParseOPB, ConstraintShapes) {
    {
        // The bound equals the sum of the weights, so x1 is forced. It becomes a unit and an entry
        // in the model, and with no constraint left the problem is already Sat.
        Problem pb = readOk("+1 x1 >= 1;\n");
        EXPECT_TRUE(pb.Clauses.empty());
        EXPECT_EQ(ints(pb.Units), (std::vector<int>{1}));
        EXPECT_EQ(pb.model[0], 1);
        EXPECT_EQ(pb.status, Sat);
    }
    {
        // Nothing has to be satisfied, hence Sat; x1 is known from the objective alone.
        Problem pb = readOk("min: +1 x1 ;\n");
        EXPECT_EQ(pb.status, Sat);
        EXPECT_EQ(pb.NbVars, 1);
        EXPECT_EQ(ints(*pb.minLits), (std::vector<int>{1}));
    }
    {
        // An equality becomes two constraints. The second is -x1 - x2 >= -1, and replacing each -x
        // by ~x - 1 turns it into ~x1 + ~x2 >= 1.
        Problem pb = readOk("+1 x1 +1 x2 = 1;\n");
        ASSERT_EQ(pb.Clauses.size(), 2u);
        EXPECT_EQ(ints(*pb.Clauses[0]), (std::vector<int>{1, 2}));
        EXPECT_EQ(ints(*pb.Clauses[1]), (std::vector<int>{-1, -2}));
    }
    {
        // Rewritten with ~x2 this is x1 + ~x2 >= 0, which holds for any assignment, so nothing is
        // stored.
        Problem pb = readOk("+1 x1 -1 x2 >= -1;\n");
        EXPECT_TRUE(pb.Clauses.empty());
        EXPECT_TRUE(pb.Units.empty());
    }
    {
        // A variable without a weight in front of it counts with weight 1.
        Problem pb = readOk("x1 x2 >= 1;\n");
        ASSERT_EQ(pb.Clauses.size(), 1u);
        EXPECT_EQ(weights(*pb.Clauses[0]), (std::vector<int64_t>{1, 1}));
    }
    {
        // CR-LF, tabs, Unicode white space and a blank-less semicolon read alike.
        Problem pb = readOk("+1\tx1 \xC2\xA0+1 x2 >= 1;\r\n3 ~x3 +1 x1 >= 1 ;\r\n");
        // The bytes C2 A0 are the UTF-8 form of the no-break space. x3 occurs only on the second
        // line, so a count of 3 shows that this line was read too.
        EXPECT_EQ(pb.NbVars, 3);
        ASSERT_EQ(pb.Clauses.size(), 2u);
    }
    // Impossible constraints make the problem Unsat, and reading goes on.
    EXPECT_EQ(readOk("+1 x1 >= 1;\n+1 ~x1 >= 1;\n").status, Unsat);
    // The weights add up to 2 and cannot reach 3, so a single line is enough for Unsat.
    EXPECT_EQ(readOk("+2 x1 >= 3;\n").status, Unsat);
    EXPECT_EQ(readOk("+2 x1 >= 3;\n+1 x5 >= 1 ;\n").status, Unsat);
    // The syntax error on the second line is still reported although the first line has already
    // made the problem Unsat.
    EXPECT_FALSE(read("+2 x1 >= 3;\n+1 y5 >= 1 ;\n").ok());
}

TEST(ParseOPB, LargeCoefficientsAreExact) {
    // 2^40*x1 + 2^40*x2 + 1*x3 >= 2^40 + 1: x3 alone cannot help, either big one needs x3 or the other.
    Problem pb = readOk("+1099511627776 x1 +1099511627776 x2 +1 x3 >= 1099511627777 ;\n");
    ASSERT_EQ(pb.Clauses.size(), 1u);
    // The bound needs more than 32 bits: cut down to 32 it would become 1.
    EXPECT_EQ(pb.Clauses[0]->Cardinality(), 1099511627777LL);
    Problem edge = readOk("+9223372036854775806 x1 +1 x2 >= 9223372036854775807 ;\n");
    // The weights add up to 9223372036854775807, the largest int64_t value and also the bound.
    // There is no slack, so both literals are forced.
    EXPECT_EQ(ints(edge.Units), (std::vector<int>{1, 2}));
}

// One carriage return before the line feed is part of the line end; a second one stays in the line
// and hides the semicolon. The operator is taken to be the field before the last one, which is why
// "x1>=2 +1 x2 ;" complains about "+1". A field where a weight is due may be a variable instead,
// so "y" there is reported as a bad weight, while "y1" after a weight is a bad variable name.
TEST(ParseOPB, Failures) {
    struct Row {
        const char* input;
        const char* want;
    };
    // The range rows overflow by one step each. For -1 x1 >= 9223372036854775807, the change to
    // ~x1 adds 1 to the bound. For the equality with -9223372036854775808, the second half needs
    // the negated bound, which int64_t cannot hold. In the objective, the weight 1 of ~x2 comes on
    // top of the largest value.
    const Row rows[] = {
        {"+1 x1 >= 1\n", "line \"+1 x1 >= 1\" does not end with semicolon"},
        {"+1 x1 >= 1; x\n", "line \"+1 x1 >= 1; x\" does not end with semicolon"},
        {"+1 x1 >= 1;\r\r\n", "line \"+1 x1 >= 1;\\r\" does not end with semicolon"},
        {"+1 x1 >= 1;\r \n", "line \"+1 x1 >= 1;\\r \" does not end with semicolon"},
        {"+1 x1 >= 1;\v\n", "line \"+1 x1 >= 1;\\v\" does not end with semicolon"},
        {" \t \n", "line \" \\t \" does not end with semicolon"},
        {" * comment\n", "line \" * comment\" does not end with semicolon"},
        {";\n", "empty line in file"},
        {" \t ;\n", "empty line in file"},
        {">= 1 ;\n", "invalid syntax \">= 1 ;\""},
        {"+1 x1 <= 1;\n", "invalid operator \"<=\" in \"+1 x1 <= 1;\": expected \">=\" or \"=\""},
        {"+1 x1 > 1;\n", "invalid operator \">\" in \"+1 x1 > 1;\": expected \">=\" or \"=\""},
        {"x1>=2 +1 x2 ;\n", "invalid operator \"+1\" in \"x1>=2 +1 x2 ;\": expected \">=\" or \"=\""},
        {"+1 x1 >= a;\n", "invalid value \"a\" in \"+1 x1 >= a;\": parsing \"a\": invalid syntax"},
        {"+1 x1 >= 99999999999999999999 ;\n",
         "invalid value \"99999999999999999999\" in \"+1 x1 >= 99999999999999999999 ;\": parsing "
         "\"99999999999999999999\": value out of range"},
        {"2 x1 y >= 1;\n", "invalid weight \"y\" in \"2 x1 y >= 1;\": parsing \"y\": invalid syntax"},
        {"+2x1 >= 1;\n", "invalid weight \"+2x1\" in \"+2x1 >= 1;\": parsing \"+2x1\": invalid syntax"},
        {"99999999999999999999 x1 >= 1;\n",
         "invalid weight \"99999999999999999999\" in \"99999999999999999999 x1 >= 1;\": parsing "
         "\"99999999999999999999\": value out of range"},
        {"min: x1 y2 ;\n", "invalid weight \"y2\" in \"min: x1 y2 ;\": parsing \"y2\": invalid syntax"},
        {"+1 y1 >= 1;\n", "invalid variable name \"y1\" in \"+1 y1 >= 1;\""},
        {"+1 x >= 1;\n", "invalid variable name \"x\" in \"+1 x >= 1;\""},
        {"+1 xa >= 1;\n", "invalid variable \"xa\" in \"+1 xa >= 1;\": parsing \"a\": invalid syntax"},
        {"+1 ~x >= 1;\n", "invalid variable \"~x\" in \"+1 ~x >= 1;\": parsing \"\": invalid syntax"},
        {"x >= 1;\n", "invalid variable \"x\" in \"x >= 1;\": parsing \"\": invalid syntax"},
        {"+1 x1 +2 >= 1;\n", "missing variable after weight \"+2\" in \"+1 x1 +2 >= 1;\""},
        {"min: +1 x1 3 ;\n", "missing variable after weight \"3\" in \"min: +1 x1 3 ;\""},
        {"+1 x0 >= 1;\n", "invalid variable \"x0\" in \"+1 x0 >= 1;\": variable numbers go from 1 to 1073741823"},
        {"+1 ~x-3 >= 1;\n", "invalid variable \"~x-3\" in \"+1 ~x-3 >= 1;\": variable numbers go from 1 to 1073741823"},
        {"+1 x1073741824 >= 1;\n",
         "invalid variable \"x1073741824\" in \"+1 x1073741824 >= 1;\": variable numbers go from 1 to "
         "1073741823"},
        {"+1 x4294967297 >= 1;\n",
         "invalid variable \"x4294967297\" in \"+1 x4294967297 >= 1;\": variable numbers go from 1 to "
         "1073741823"},
        {"+9223372036854775807 x1 +1 x2 >= 1 ;\n",
         "invalid constraint \"+9223372036854775807 x1 +1 x2 >= 1 ;\": the weights add up beyond the "
         "64-bit range"},
        {"-1 x1 >= 9223372036854775807 ;\n",
         "invalid constraint \"-1 x1 >= 9223372036854775807 ;\": the bound leaves the 64-bit range once "
         "normalised"},
        {"+1 x1 = -9223372036854775808 ;\n",
         "invalid constraint \"+1 x1 = -9223372036854775808 ;\": the bound leaves the 64-bit range once "
         "normalised"},
        {"min: +9223372036854775807 x1 -1 x2 ;\n",
         "invalid objective \"min: +9223372036854775807 x1 -1 x2 ;\": the weights add up beyond the "
         "64-bit range"},
        {"+1 x1 >= 1 ;\n\xff\xfe;x\n", "line \"\\xff\\xfe;x\" does not end with semicolon"},
    };
    for (const auto& r : rows) {
        // Shows the input with any failure, since the rows have no names.
        SCOPED_TRACE(r.input);
        auto pb = read(r.input);
        ASSERT_FALSE(pb.ok());
        EXPECT_EQ(pb.error().message, r.want);
    }
}

// Blanks and tabs after the final ";" are ignored, with LF and CR-LF ends.
TEST(ParseOPB, BlanksAfterTheSemicolon) {
    for (const char* end : {"\n", "\r\n"}) {
        for (const char* tail : {" ", "\t", " \t  ", ""}) {
            // The same tail and line end follow both lines, which gives eight texts in all.
            const std::string text = std::string("min: +1 x1 ;") + tail + end + "+1 x1 +1 x2 >= 1 ;" + tail + end;
            SCOPED_TRACE(text);
            Problem pb = readOk(text);
            EXPECT_EQ(pb.NbVars, 2);
            EXPECT_EQ(pb.Clauses.size(), 1u);
        }
    }
}

// Lines are as long as the file makes them: an objective of 20,000 terms.
TEST(ParseOPB, NoLineLimit) {
    std::string objective = "min:";
    for (int i = 1; i <= 20000; ++i) objective += " +1 x" + std::to_string(i);
    objective += " ;";
    // Guards the test itself: the line has 188,900 characters, and shortening the loop too far
    // would make the test pass without showing anything.
    ASSERT_GT(objective.size(), 65536u * 2);
    Problem pb = readOk(objective + "\r\n+1 x1 +1 x20000 >= 1 ;\n");
    // x20000 is in the objective and in the constraint after it, and the latter follows a CR-LF.
    EXPECT_EQ(pb.NbVars, 20000);
    ASSERT_TRUE(pb.minLits.has_value());
    EXPECT_EQ(pb.minLits->size(), 20000u);
}

TEST(ParseOPB, EmptyInputs) {
    // Lines with nothing on them are skipped, unlike a line of blanks and tabs, which the failure
    // table rejects. The last text is a comment without a line feed.
    for (const char* text : {"", "\n\n", "* only a comment\n", "*"}) {
        SCOPED_TRACE(text);
        Problem pb = readOk(text);
        EXPECT_EQ(pb.NbVars, 0);
        EXPECT_TRUE(pb.Clauses.empty());
        EXPECT_FALSE(pb.minLits.has_value());
    }
}

}  // namespace
}  // namespace parvel::solver
