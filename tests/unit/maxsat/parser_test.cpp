// The WCNF reader: both layouts, the relaxation it builds, and every error
// message, as tables of small texts.
#include "maxsat/parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace parvel::maxsat {
namespace {

using Clauses = std::vector<std::vector<int64_t>>;
using Ints = std::vector<int64_t>;

// Feeds short WCNF texts to readWCNF and compares the outcome with tables: the parts of the
// problem on success, the exact message on failure. Each row makes its own Input, so rows do not
// depend on one another, and ok() is checked before the value or the error is read. An overlong
// line, a stream that fails on reading and a huge clause count have tests of their own. The last
// test calls parseWCNFClause directly, one line at a time.
struct ReadCase {
    const char* name;
    std::string input;
    // Hard clauses and those made from relaxed soft ones, in file order. Soft clause (1 2) with
    // relaxation variable 3 gives {1, 2, 3}, then {-3, -1} and {-3, -2}, so 3 is true exactly when
    // the clause is broken.
    Clauses clauses;
    // A true literal here means its weight is paid. Soft unit -1 gives cost literal 1 and no new
    // variable, unless the file also has soft unit 1: then both are relaxed.
    Ints costLits;
    // Runs parallel to costLits. Weights 2 and 3 on the same soft unit merge into one entry of 5.
    Ints weights;
    // Largest variable the clauses use; relaxation variables start one above it. With a header
    // count of 2 and a literal 3 in a clause, this is 3 and relaxation starts at 4.
    int64_t firstRelax;
    // The larger of the header's count and the largest variable used, relaxation variables left
    // out. It can exceed firstRelax: 10 against 2 when the header declares 10.
    int64_t nbVars;
};

// costLits: relaxation variables, or the negation of a soft unit clause.
const ReadCase readCases[] = {
    {"worked example: soft units become cost literals, the first clause is hard",
     "p wcnf 2 3 10\n10 1 2 0\n3 -1 0\n4 -2 0\n",
     {{1, 2}}, {1, 2}, {3, 4}, 2, 2},
    {"soft clauses of two literals get relaxation variables in file order",
     "p wcnf 3 3 10\n10 1 2 0\n3 -1 3 0\n4 -2 -3 0\n",
     {{1, 2}, {-1, 3, 4}, {-4, 1}, {-4, -3}, {-2, -3, 5}, {-5, 2}, {-5, 3}}, {4, 5}, {3, 4}, 3, 3},
    {"four-field header: every clause soft whatever its weight",
     "p wcnf 2 2\n10 1 2 0\n3 -1 0\n",
     {{1, 2, 3}, {-3, -1}, {-3, -2}}, {3, 1}, {10, 3}, 2, 2},
    {"six-field header reads no top weight",
     "p wcnf 1 1 10 7\n10 1 0\n",
     {}, {-1}, {10}, 1, 1},
    {"six-field header keeps the top weight of an earlier header",
     "p wcnf 1 1 5\np wcnf 1 1 9 7\n5 1 0\n",
     {{1}}, {}, {}, 1, 1},
    {"weight equal to top is hard, above is hard, below is soft",
     "p wcnf 3 3 5\n5 1 0\n6 2 0\n4 3 0\n",
     {{1}, {2}}, {-3}, {4}, 3, 3},
    {"top weight 0 makes every clause soft",
     "p wcnf 1 1 0\n7 1 2 0\n",
     {{1, 2, 3}, {-3, -1}, {-3, -2}}, {3}, {7}, 2, 2},
    {"comments, empty and blank lines anywhere; clauses before the header forgotten",
     "c first\n3 1 2 0\n\np wcnf 2 1 9\nc mid\n\n \t \n  9 1 -2 0\nc end\n",
     {{1, -2}}, {}, {}, 2, 2},
    {"last field not 0: lost from a hard clause, replaced in a soft one",
     "p wcnf 3 2 10\n10 1 2 3\n4 1 2 2\n",
     {{1, 2}, {1, 2, 3}, {-3, -1}, {-3, -2}}, {3}, {4}, 2, 3},
    {"CR-LF line ends",
     "p wcnf 2 2 10\r\n10 1 2 0\r\n3 -1 2 0\r\n",
     {{1, 2}, {-1, 2, 3}, {-3, 1}, {-3, -2}}, {3}, {3}, 2, 2},
    {"empty soft clause keeps only its relaxation variable",
     "p wcnf 0 1 3\n2 0",
     {{1}}, {1}, {2}, 0, 0},
    {"empty hard clause",
     "p wcnf 1 2 3\n3 0\n1 1 0\n",
     {{}}, {-1}, {1}, 1, 1},
    {"soft clause of weight 0 is dropped",
     "p wcnf 2 2\n0 1 2 0\n3 2 0\n",
     {}, {-2}, {3}, 2, 2},
    {"soft units on one literal add up, in the place of the first",
     "p wcnf 2 3\n2 1 0\n5 2 0\n3 1 0\n",
     {}, {-1, -2}, {5, 5}, 2, 2},
    {"soft units of both signs keep relaxation variables",
     "p wcnf 2 3\n2 1 0\n5 -2 0\n3 -1 0\n",
     {{1, 3}, {-3, -1}, {-1, 4}, {-4, 1}}, {3, 2, 4}, {2, 5, 3}, 2, 2},
    {"literal above the header's count: relaxation numbered above it",
     "p wcnf 2 2\n1 3 1 0\n1 -1 2 0\n",
     {{3, 1, 4}, {-4, -3}, {-4, -1}, {-1, 2, 5}, {-5, 1}, {-5, -2}}, {4, 5}, {1, 1}, 3, 3},
    {"header declares more than the file uses: model keeps the header's count",
     "p wcnf 10 1\n1 2 -1 0\n",
     {{2, -1, 3}, {-3, -2}, {-3, 1}}, {3}, {1}, 2, 10},
    {"header-less layout: h marks hard, count is the largest variable",
     "c new format\nh 1 2 0\n3 -1 0\n4 -2 1 0\n",
     {{1, 2}, {-2, 1, 3}, {-3, 2}, {-3, -1}}, {1, 3}, {3, 4}, 2, 2},
    {"header-less layout: huge weights stay soft",
     "h 5 0\n9223372036854775807 -2 0\n",
     {{5}}, {2}, {9223372036854775807}, 5, 5},
    {"empty input", "", {}, {}, {}, 0, 0},
    {"largest variable with no soft clause", "h 1073741823 0\n", {{1073741823}}, {}, {}, 1073741823,
     1073741823},
    {"largest variable and soft units", "h 1073741823 0\n1 -1073741823 0\n", {{1073741823}}, {1073741823}, {1},
     1073741823, 1073741823},
};

TEST(ReadWCNF, Cases) {
    for (const auto& c : readCases) {
        SCOPED_TRACE(c.name);
        Input in(c.input);
        auto r = readWCNF(in);
        // A failing ASSERT leaves the whole test, so later rows do not run; the EXPECT lines below
        // report each differing field and go on.
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(r->clauses, c.clauses);
        EXPECT_EQ(r->costLits, c.costLits);
        EXPECT_EQ(r->weights, c.weights);
        EXPECT_EQ(r->firstRelax, c.firstRelax);
        EXPECT_EQ(r->nbVars, c.nbVars);
    }
}

struct ErrorCase {
    const char* name;
    std::string input;
    std::string message;
};

// An nbvars of 99999999999999999999 does not fit 64 bits and is "not an int", while 1073741824
// parses and then fails the range, whose top is 2^30 - 1. Clause messages quote the line with its
// leading blank. The last two rows hold only valid lines and fail on totals: 9223372036854775807 +
// 1, and 1073741822 + 2 variables.
const ErrorCase errorCases[] = {
    {"DIMACS header", "p cnf 3 2\n", "invalid syntax \"p cnf 3 2\" in WCNF file"},
    {"header with three fields", "p wcnf 3\n", "invalid syntax \"p wcnf 3\" in WCNF file"},
    {"nbvars not a number", "p wcnf x 2\n", "nbvars not an int: \"x\""},
    {"nbvars beyond 64 bits", "p wcnf 99999999999999999999 2\n", "nbvars not an int: \"99999999999999999999\""},
    {"nbvars negative", "p wcnf -1 2\n", "nbvars must be between 0 and 1073741823: \"-1\""},
    {"nbvars beyond the literal coding", "p wcnf 1073741824 2\n",
     "nbvars must be between 0 and 1073741823: \"1073741824\""},
    {"nbClauses not a number", "p wcnf 3 y\n", "nbClauses not an int: \"y\""},
    {"nbClauses negative", "p wcnf 3 -2\n", "nbClauses must not be negative: \"-2\""},
    {"top weight not a number", "p wcnf 3 2 z\n", "top weight not an int: \"z\""},
    {"top weight negative", "p wcnf 3 2 -5\n", "top weight must not be negative: \"-5\""},
    {"letter in a clause", "p wcnf 3 2\n1 x 0\n", "Invalid integer \"x\" in WCNF clause \"1 x 0\""},
    {"literal beyond 64 bits", "p wcnf 3 2\n1 -99999999999999999999 0\n",
     "Invalid integer \"-99999999999999999999\" in WCNF clause \"1 -99999999999999999999 0\""},
    {"h with a header", "p wcnf 3 2\nh 1 0\n", "Invalid integer \"h\" in WCNF clause \"h 1 0\""},
    {"bad last field is still an integer", "p wcnf 3 2\n1 1 ;\n", "Invalid integer \";\" in WCNF clause \"1 1 ;\""},
    {"negative weight", "p wcnf 3 2\n-1 1 0\n", "negative weight -1 in WCNF clause \"-1 1 0\""},
    {"weight alone", "p wcnf 3 2\n5\n", "missing terminating 0 in WCNF clause \"5\""},
    {"0 inside a clause", "p wcnf 3 2\n5 1 0 2 0\n", "literal 0 before the end in WCNF clause \"5 1 0 2 0\""},
    {"literal beyond the coding", "p wcnf 3 2\n5 1073741824 0\n",
     "literal 1073741824 out of range in WCNF clause \"5 1073741824 0\""},
    {"negative literal beyond the coding", "p wcnf 3 2\n5 -1073741824 0\n",
     "literal -1073741824 out of range in WCNF clause \"5 -1073741824 0\""},
    {"header-less clause without its 0", "h 1 2\n", "missing terminating 0 in WCNF clause \"h 1 2\""},
    {"header-less h alone", "h\n", "missing terminating 0 in WCNF clause \"h\""},
    {"header-less bad weight", "x 1 0\n", "Invalid integer \"x\" in WCNF clause \"x 1 0\""},
    {"comment after blanks is a clause", "p wcnf 3 2\n c note\n", "Invalid integer \"c\" in WCNF clause \" c note\""},
    {"soft weights overflow 64 bits", "p wcnf 2 2\n9223372036854775807 1 0\n1 2 0\n",
     "sum of soft clause weights does not fit in 64 bits"},
    {"relaxation variables beyond the coding", "h 1073741822 0\n1 1 2 0\n1 -1 -2 0\n3 2 0\n",
     "too many variables: 1073741822 in the file and 2 soft clauses to relax, at most 1073741823"},
};

TEST(ReadWCNF, Errors) {
    for (const auto& c : errorCases) {
        SCOPED_TRACE(c.name);
        Input in(c.input);
        auto r = readWCNF(in);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, c.message);
    }
}

// The clause line has 2 + 70000 + 2 = 70004 bytes. Its number would not fit 64 bits either, so the
// expected message also shows that length is judged before the fields.
TEST(ReadWCNF, OverLongLineIsAnError) {
    // A line cut short could drop literals and report a wrong optimum.
    const std::string text = "p wcnf 1 1\n1 " + std::string(70000, '1') + " 0\n";
    Input in(text);
    auto r = readWCNF(in);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "could not parse WCNF: line too long (more than 65535 bytes)");
}

TEST(ReadWCNF, ReadErrorIsAnError) {
    // On Linux a directory can be opened for reading and fails only when read, which gives the
    // reader a real read error.
    std::FILE* dir = std::fopen("/", "r");
    ASSERT_NE(dir, nullptr);
    Input in(dir);
    auto r = readWCNF(in);
    // Closed by the test itself, and before the assertions, since a failing ASSERT returns at once
    // and would leave the stream open.
    std::fclose(dir);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "could not parse WCNF: read error: is a directory");
}

TEST(ReadWCNF, HugeClauseCountReservesNoMemoryUpFront) {
    Input in(std::string_view("p wcnf 1 9223372036854775807\n1 1 0\n"));
    auto r = readWCNF(in);
    ASSERT_TRUE(r.ok()) << r.error().message;
    // The only clause is a soft unit, which becomes a cost literal and adds nothing to clauses, so
    // the capacity would come from a reservation based on the header's 2^63 - 1.
    EXPECT_LT(r->clauses.capacity(), size_t{1} << 20);
}

// With a header, a weight at or above top is hard, but only when top is above 0: 11 is hard
// against 10 and soft against 0.
TEST(ParseWCNFClause, HardOrSoft) {
    struct Row {
        const char* line;
        int64_t top;
        // Lets h stand in place of the weight; under a header the same h is an invalid integer.
        bool headerless;
        bool hard;
        // Kept for hard clauses too, as the 10 in the first row; h yields 0.
        int64_t weight;
        Ints lits;
    };
    const Row rows[] = {
        {"10 1 -2 0", 10, false, true, 10, {1, -2}},
        {"9 1 -2 0", 10, false, false, 9, {1, -2}},
        {"11 1 0", 10, false, true, 11, {1}},
        {"11 1 0", 0, false, false, 11, {1}},
        {"h -3 0", 0, true, true, 0, {-3}},
        {"4\t-3  0", 0, true, false, 4, {-3}},
        {"+4 +3 0", 0, true, false, 4, {3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        auto c = parseWCNFClause(r.line, r.top, r.headerless);
        ASSERT_TRUE(c.ok()) << c.error().message;
        EXPECT_EQ(c->hard, r.hard);
        EXPECT_EQ(c->weight, r.weight);
        EXPECT_EQ(c->lits, r.lits);
    }
}

}  // namespace
}  // namespace parvel::maxsat
