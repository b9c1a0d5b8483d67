// Relaxation of what the WCNF reader reads: relaxation variables, cost
// literals of soft units, implications, numbering, as a table of small texts.
#include "maxsat/relaxation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvel::maxsat {
namespace {

using Clauses = std::vector<std::vector<int64_t>>;
using Ints = std::vector<int64_t>;

// Checks how readWCNF turns soft clauses into hard clauses plus weighted cost literals. One table
// gives the full expected problem for each text, the other the message for texts whose totals go
// out of range. Both tests wrap the text in a fresh Input, read it once and look at ok() before
// touching the value or the error. Clauses, cost literals and weights are compared as vectors, so
// their order counts as much as their content.
struct ReadCase {
    const char* name;
    std::string input;
    // Each relaxed clause is followed by one implication per literal: (-1 3) with relaxation
    // variable 4 becomes {-1, 3, 4}, {-4, 1}, {-4, -3}. An empty soft clause leaves just {1},
    // which forces its cost; an empty hard clause stays as {}.
    Clauses clauses;
    // Entries follow the file's soft clauses, with relaxation variables and negated units mixed:
    // soft units 1, -2, -1 give 3, 2, 4, as variable 1 occurs in both signs and 2 does not.
    Ints costLits;
    // Entry i is the price of costLits[i]. A soft clause of weight 0 has no entry in either
    // vector.
    Ints weights;
    // Comes from the clauses and not from the header: a header of 10 over literals 2 and -1 gives
    // 2, so the relaxation variable is 3 although the file declares a 3 of its own.
    int64_t firstRelax;
    // The last header counts: after "3 2 10" and then "2 1 9" this is 2, and top is 9, which makes
    // the clause of weight 9 hard.
    int64_t nbVars;
};

// costLits: relaxation variables, or the negation of a soft unit clause.
const ReadCase readCases[] = {
    {"worked example: soft units become cost literals, the first clause is hard",
     "p wcnf 2 3 10\n10 1 2 0\n3 -1 0\n4 -2 0\n",
     {{1, 2}},
     {1, 2},
     {3, 4},
     2,
     2},
    {"soft clauses of two literals get relaxation variables in file order",
     "p wcnf 3 3 10\n10 1 2 0\n3 -1 3 0\n4 -2 -3 0\n",
     {{1, 2}, {-1, 3, 4}, {-4, 1}, {-4, -3}, {-2, -3, 5}, {-5, 2}, {-5, 3}},
     {4, 5},
     {3, 4},
     3,
     3},
    {"four-field header: every clause soft whatever its weight",
     "p wcnf 2 2\n10 1 2 0\n3 -1 0\n",
     {{1, 2, 3}, {-3, -1}, {-3, -2}},
     {3, 1},
     {10, 3},
     2,
     2},
    {"six-field header reads no top weight", "p wcnf 1 1 10 7\n10 1 0\n", {}, {-1}, {10}, 1, 1},
    {"six-field header keeps the top weight of an earlier header",
     "p wcnf 1 1 5\np wcnf 1 1 9 7\n5 1 0\n",
     {{1}},
     {},
     {},
     1,
     1},
    {"weight equal to top is hard, above is hard, below is soft",
     "p wcnf 3 3 5\n5 1 0\n6 2 0\n4 3 0\n",
     {{1}, {2}},
     {-3},
     {4},
     3,
     3},
    {"top weight 0 makes every clause soft",
     "p wcnf 1 1 0\n7 1 2 0\n",
     {{1, 2, 3}, {-3, -1}, {-3, -2}},
     {3},
     {7},
     2,
     2},
    {"comments, empty and blank lines anywhere",
     "c first\n\np wcnf 2 1 9\nc mid\n\n \t \n  9 1 -2 0\nc end\n",
     {{1, -2}},
     {},
     {},
     2,
     2},
    {"second header before any clause replaces the first",
     "p wcnf 3 2 10\np wcnf 2 1 9\n9 1 -2 0\n",
     {{1, -2}},
     {},
     {},
     2,
     2},
    {"CR-LF line ends",
     "p wcnf 2 2 10\r\n10 1 2 0\r\n3 -1 2 0\r\n",
     {{1, 2}, {-1, 2, 3}, {-3, 1}, {-3, -2}},
     {3},
     {3},
     2,
     2},
    {"empty soft clause keeps only its relaxation variable", "p wcnf 0 1 3\n2 0", {{1}}, {1}, {2}, 0, 0},
    {"empty hard clause", "p wcnf 1 2 3\n3 0\n1 1 0\n", {{}}, {-1}, {1}, 1, 1},
    {"soft clause of weight 0 is dropped", "p wcnf 2 2\n0 1 2 0\n3 2 0\n", {}, {-2}, {3}, 2, 2},
    {"soft units on one literal add up, in the place of the first",
     "p wcnf 2 3\n2 1 0\n5 2 0\n3 1 0\n",
     {},
     {-1, -2},
     {5, 5},
     2,
     2},
    {"soft units of both signs keep relaxation variables",
     "p wcnf 2 3\n2 1 0\n5 -2 0\n3 -1 0\n",
     {{1, 3}, {-3, -1}, {-1, 4}, {-4, 1}},
     {3, 2, 4},
     {2, 5, 3},
     2,
     2},
    {"literal above the header's count: relaxation numbered above it",
     "p wcnf 2 2\n1 3 1 0\n1 -1 2 0\n",
     {{3, 1, 4}, {-4, -3}, {-4, -1}, {-1, 2, 5}, {-5, 1}, {-5, -2}},
     {4, 5},
     {1, 1},
     3,
     3},
    {"header declares more than the file uses: model keeps the header's count",
     "p wcnf 10 1\n1 2 -1 0\n",
     {{2, -1, 3}, {-3, -2}, {-3, 1}},
     {3},
     {1},
     2,
     10},
    {"header-less layout: h marks hard, count is the largest variable",
     "c new format\nh 1 2 0\n3 -1 0\n4 -2 1 0\n",
     {{1, 2}, {-2, 1, 3}, {-3, 2}, {-3, -1}},
     {1, 3},
     {3, 4},
     2,
     2},
    {"header-less layout: huge weights stay soft",
     "h 5 0\n9223372036854775807 -2 0\n",
     {{5}},
     {2},
     {9223372036854775807},
     5,
     5},
    {"empty input", "", {}, {}, {}, 0, 0},
    {"largest variable with no soft clause", "h 1073741823 0\n", {{1073741823}}, {}, {}, 1073741823, 1073741823},
    {"largest variable and soft units",
     "h 1073741823 0\n1 -1073741823 0\n",
     {{1073741823}},
     {1073741823},
     {1},
     1073741823,
     1073741823},
};

TEST(ReadWCNF, Cases) {
    for (const auto& c : readCases) {
        SCOPED_TRACE(c.name);
        Input in(c.input);
        auto r = readWCNF(in);
        // Stops the test on a refused text, because the lines below read the problem through r.
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(r->clauses, c.clauses);
        EXPECT_EQ(r->costLits, c.costLits);
        EXPECT_EQ(r->weights, c.weights);
        EXPECT_EQ(r->firstRelax, c.firstRelax);
        EXPECT_EQ(r->nbVars, c.nbVars);
    }
}

// Every line in these texts is valid alone. In the second, the soft unit 2 becomes a cost literal,
// so only two clauses need variables: 1073741822 + 2 is one more than the limit. A soft unit on
// the very largest variable therefore still fits, as the table above shows.
TEST(ReadWCNF, RelaxationErrors) {
    const struct {
        const char* name;
        std::string input;
        std::string message;
    } rows[] = {
        {"soft weights overflow 64 bits", "p wcnf 2 2\n9223372036854775807 1 0\n1 2 0\n",
         "sum of soft clause weights does not fit in 64 bits"},
        {"relaxation variables beyond the coding", "h 1073741822 0\n1 1 2 0\n1 -1 -2 0\n3 2 0\n",
         "too many variables: 1073741822 in the file and 2 soft clauses to relax, at most 1073741823"},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        Input in(c.input);
        auto r = readWCNF(in);
        ASSERT_FALSE(r.ok());
        // The message carries the computed counts, so this also checks that the unit was left out
        // of the clauses to relax.
        EXPECT_EQ(r.error().message, c.message);
    }
}

}  // namespace
}  // namespace parvel::maxsat
