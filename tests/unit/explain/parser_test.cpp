// The clause-set reader: every message as it is returned, and the clause
// set it builds from well-formed input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explain/parser.h"

namespace parvel::explain {
namespace {

// Feeds small clause-set texts through ParseCNF and compares either the whole error message or the
// resulting Problem with values written out by hand. The helper read wraps the text in an Input
// and returns the Expected untouched, so a test checks ok() first and then looks at the error or
// the problem. The tests go from rejected input, through the accepted line forms, to the text that
// CNF() writes back, and end with direct calls of parseClause on fields that are already split. No
// state passes from one test to another.
Expected<Problem> read(const std::string& text) {
    Input in(text);
    return ParseCNF(in);
}

struct ErrorCase {
    // Printed when a check fails; it plays no part in the comparison.
    const char* name;
    std::string input;
    std::string message;
};

// Messages nest from the outside in: the quoted line, the bracketed fields, then the number that
// failed. The quoted line is escaped while the bracketed fields are raw, so a tab shows as \t in
// the first and merely separates fields in the second.
TEST(ExplainReader, RejectsMalformedInputWithNestedMessages) {
    // A unit clause is held against the variable count known so far, which is 0 before any header;
    // that is why "1 0" on the first line fails. In the last row "-1 0 2" passes that check
    // because dropping its zero leaves two literals, so the header after it is the first thing
    // rejected and reports 2 clauses.
    const std::vector<ErrorCase> cases = {
        {"header with 3 fields", "p cnf 3\n", "could not parse header \"p cnf 3\": expected 4 fields, got 3"},
        {"header with 5 fields", "p cnf 3 2 1\n", "could not parse header \"p cnf 3 2 1\": expected 4 fields, got 5"},
        {"variable count not a number", "p cnf x 2\n",
         "could not parse header \"p cnf x 2\": invalid number of vars \"x\": parsing \"x\": invalid syntax"},
        {"variable count overflows", "p cnf 99999999999999999999 2\n",
         "could not parse header \"p cnf 99999999999999999999 2\": invalid number of vars "
         "\"99999999999999999999\": parsing \"99999999999999999999\": value out of range"},
        {"negative variable count", "p cnf -1 2\n",
         "could not parse header \"p cnf -1 2\": negative number of vars -1"},
        {"variable count beyond the literal coding", "p cnf 1073741824 2\n",
         "could not parse header \"p cnf 1073741824 2\": number of vars 1073741824 is beyond the largest "
         "variable 1073741823"},
        {"clause count not a number", "p cnf 3 y\n",
         "could not parse header \"p cnf 3 y\": invalid number of clauses y: parsing \"y\": invalid syntax"},
        {"negative clause count", "p cnf 3 -2\n",
         "could not parse header \"p cnf 3 -2\": negative number of clauses -2"},
        {"letter in a clause", "p cnf 3 1\n1 x 0\n",
         "could not parse clause \"1 x 0\": could not parse clause [1 x 0]: parsing \"x\": invalid syntax"},
        {"word starting with c is no comment", "p cnf 1 1\ncomment here\n",
         "could not parse clause \"comment here\": could not parse clause [comment here]: parsing \"comment\": "
         "invalid syntax"},
        {"percent trailer", "p cnf 1 1\n1 0\n%\n0\n",
         "could not parse clause \"%\": could not parse clause [%]: parsing \"%\": invalid syntax"},
        {"tab and quote are escaped", "p cnf 1 1\n1\t\"2\" 0\n",
         "could not parse clause \"1\\t\\\"2\\\" 0\": could not parse clause [1 \"2\" 0]: parsing \"\\\"2\\\"\": "
         "invalid syntax"},
        {"literal overflows 64 bits", "p cnf 3 1\n1 -99999999999999999999 0\n",
         "could not parse clause \"1 -99999999999999999999 0\": could not parse clause [1 -99999999999999999999 0]: "
         "parsing \"-99999999999999999999\": value out of range"},
        {"literal beyond the coding", "p cnf 3 1\n1 1073741824 0\n",
         "could not parse clause \"1 1073741824 0\": could not parse clause [1 1073741824 0]: literal 1073741824 "
         "is beyond the largest variable 1073741823"},
        {"negative literal beyond the coding", "p cnf 3 1\n-1073741824 2 0\n",
         "could not parse clause \"-1073741824 2 0\": could not parse clause [-1073741824 2 0]: literal "
         "-1073741824 is beyond the largest variable 1073741823"},
        {"smallest 64-bit literal", "p cnf 3 1\n-9223372036854775808 0\n",
         "could not parse clause \"-9223372036854775808 0\": could not parse clause [-9223372036854775808 0]: "
         "literal -9223372036854775808 is beyond the largest variable 1073741823"},
        {"unit clause beyond the declared variables", "p cnf 3 1\n-4 0\n",
         "could not parse clause \"-4 0\": found lit -4 but problem was supposed to hold only 3 vars"},
        {"unit clause before the header", "1 0\np cnf 1 1\n1 0\n",
         "could not parse clause \"1 0\": found lit 1 but problem was supposed to hold only 0 vars"},
        {"second header after clauses", "p cnf 2 1\n1 2 0\np cnf 3 1\n-3 1 0\n",
         "could not parse header \"p cnf 3 1\": header comes after 1 clause"},
        {"header after clause lines", "1 2 0\n-1 0 2\np cnf 2 2\n",
         "could not parse header \"p cnf 2 2\": header comes after 2 clauses"},
    };
    for (const auto& c : cases) {
        // The whole text is read in one call, so a row with several lines also shows that the
        // lines before the bad one were accepted.
        auto r = read(c.input);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
    }
}

TEST(ExplainReader, KeepsTheClauseSetAsWritten) {
    auto r = read("c a comment\np cnf 3 2\n1 -2 0\n2 3 0\n");
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->NbVars, 3);
    EXPECT_EQ(r->nbClauses, 2);
    EXPECT_EQ(r->Clauses, (std::vector<std::vector<int64_t>>{{1, -2}, {2, 3}}));
    // Both clauses have two literals, so neither leaves an entry in units.
    EXPECT_TRUE(r->units.empty());
    // The comment is gone, and the text ends without a line feed.
    EXPECT_EQ(r->CNF(), "p cnf 3 2\n1 -2 0\n2 3 0");
}

TEST(ExplainReader, LineForms) {
    // The expected clause count is not a field of its own: it is taken from the size of clauses.
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::vector<int64_t>> clauses;
    };
    // A clause ends with its line, not at a 0: "1 0 2 0" is the one clause {1, 2}, and "1 2"
    // without a 0 is complete. In the row of zeros, {{}} means one empty clause, so the count
    // there is 1 and not 0. The row with literal 4 under 3 declared variables passes because it is
    // not a unit clause; "-4 0" is refused in the table above.
    const std::vector<Case> cases = {
        {"zeros dropped anywhere", "p cnf 2 1\n1 0 2 0\n", {{1, 2}}},
        {"no final zero", "p cnf 2 1\n1 2", {{1, 2}}},
        {"only zeros is the empty clause", "p cnf 2 1\n0 0\n", {{}}},
        {"CR-LF, blank lines and leading blanks", "p cnf 2 2\r\n\r\n  1 -2 0\r\n\t\n 2 0\r\n", {{1, -2}, {2}}},
        {"repeated literals kept", "p cnf 2 1\n1 1 -2 0\n", {{1, 1, -2}}},
        {"a lone c is a comment", "p cnf 1 1\nc\nc 1 2\n1 0\n", {{1}}},
        {"long clause beyond the declared variables", "p cnf 3 1\n1 4 0\n", {{1, 4}}},
        {"second header before any clause replaces the first", "p cnf 2 1\np cnf 3 1\n-3 1 0\n", {{-3, 1}}},
        {"plus sign accepted", "p cnf 2 1\n+1 -2 0\n", {{1, -2}}},
    };
    for (const auto& c : cases) {
        auto r = read(c.input);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
        EXPECT_EQ(r->Clauses, c.clauses) << c.name;
        // The cast keeps the comparison between two signed values.
        EXPECT_EQ(r->nbClauses, static_cast<int64_t>(c.clauses.size())) << c.name;
    }
}

TEST(ExplainReader, EmptyClauseWritesBackAsZero) {
    auto r = read("p cnf 1 2\n0\n1 0\n");
    ASSERT_TRUE(r.ok());
    // The empty clause is written as a bare 0 and still counts towards the 2 in the header, so
    // reading the text back gives the same set.
    EXPECT_EQ(r->CNF(), "p cnf 1 2\n0\n1 0");
}

TEST(ExplainReader, UnitsFollowTheLastUnitClausePerVariable) {
    auto r = read("p cnf 3 4\n1 0\n-2 0\n2 3 0\n-1 0\n");
    ASSERT_TRUE(r.ok());
    // Units maps a variable to the sign of its latest unit clause. "1 0" enters 1 for x1, "-2 0"
    // enters -1 for x2, "2 3 0" has two literals and changes nothing, and "-1 0" overwrites the
    // entry of x1 with -1.
    EXPECT_EQ(r->units, (Units{{1, -1}, {2, -1}}));
}

// A line is as long as the file makes it: a clause of 20,000 literals.
TEST(ExplainReader, LinesHaveNoLengthLimit) {
    std::string line;
    for (int v = 1; v <= 20000; ++v) line += std::to_string(v) + " ";
    auto r = read("p cnf 20000 1\r\n" + line + "0\r\n");
    ASSERT_TRUE(r.ok()) << r.error().message;
    // Must hold before Clauses[0] is indexed below.
    ASSERT_EQ(r->Clauses.size(), 1u);
    EXPECT_EQ(r->Clauses[0].size(), 20000u);
}

// The header's clause count is only a claim: the set is what follows it.
TEST(ExplainReader, ClauseCountIsWhatTheFileHolds) {
    auto fewer = read("p cnf 2 5\n1 2 0\n-1 0\n");
    ASSERT_TRUE(fewer.ok());
    // Five clauses are declared and two follow, so both nbClauses and the header written back say
    // 2.
    EXPECT_EQ(fewer->nbClauses, 2);
    EXPECT_EQ(fewer->CNF(), "p cnf 2 2\n1 2 0\n-1 0");
    auto more = read("p cnf 2 1\n1 2 0\n-1 0\n-2 0\n");
    ASSERT_TRUE(more.ok());
    EXPECT_EQ(more->nbClauses, 3);
    // A huge declared count allocates nothing.
    auto huge = read("p cnf 1073741823 9223372036854775807\n1 2 0\n");
    // The declared count is the largest int64_t value, so it parses, but memory for that many
    // clauses could not be had.
    ASSERT_TRUE(huge.ok());
    EXPECT_EQ(huge->nbClauses, 1);
    // The variable count, unlike the clause count, is taken from the header: the clause itself
    // names just x1 and x2.
    EXPECT_EQ(huge->NbVars, 1073741823);
}

TEST(ExplainReader, EmptyInputIsAnEmptySet) {
    // Without a header the variable count stays 0, and CNF() writes a header all the same.
    for (const char* text : {"", "c only a comment\n", "\n\n"}) {
        auto r = read(text);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->NbVars, 0);
        EXPECT_EQ(r->nbClauses, 0);
        EXPECT_EQ(r->CNF(), "p cnf 0 0");
    }
}

TEST(ExplainReader, FreeParseClause) {
    // The fields arrive already split, and zeros are dropped wherever they stand, as in a line of
    // a file.
    auto c = parseClause({"3", "0", "-1", "0"});
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(*c, (std::vector<int64_t>{3, -1}));
    // A field has to be a number to its last character: "2x" is refused, not read as 2.
    auto e = parseClause({"1", "2x"});
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().message, "could not parse clause [1 2x]: parsing \"2x\": invalid syntax");
}

}  // namespace
}  // namespace parvel::explain
