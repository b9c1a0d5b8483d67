// The WCNF reader: every error message as a table of small texts, one clause
// line at a time, and read failures.
#include "formats/wcnf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace parvel::maxsat {
namespace {

using Ints = std::vector<int64_t>;

// The name goes into the failure trace, and the message is compared as a whole.
struct ErrorCase {
    const char* name;
    std::string input;
    std::string message;
};

// The integers of a line are parsed before its last field is compared with 0, so "1 1 ;" reports
// the ";" and not a missing 0. Clause lines are accepted before any header, and it is the later
// header that fails, with the number of clauses read so far; a clause of weight 0 counts too. A
// "c" starts a comment only in the first column, and "h" is a weight only without a header.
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
    {"hard clause whose last field is not 0", "p wcnf 3 2 10\n10 1 2 3\n",
     "missing terminating 0 in WCNF clause \"10 1 2 3\""},
    {"soft clause whose last field is not 0", "p wcnf 3 2 10\n4 1 2 2\n",
     "missing terminating 0 in WCNF clause \"4 1 2 2\""},
    {"clause line before the header", "c first\n3 1 2 0\n\np wcnf 2 1 9\n9 1 -2 0\n",
     "header \"p wcnf 2 1 9\" comes after 1 clause in WCNF file"},
    {"second header after clauses", "p wcnf 2 2 9\n9 1 0\n0 2 0\np wcnf 2 1 9\n",
     "header \"p wcnf 2 1 9\" comes after 2 clauses in WCNF file"},
    {"0 inside a clause", "p wcnf 3 2\n5 1 0 2 0\n", "literal 0 before the end in WCNF clause \"5 1 0 2 0\""},
    {"literal beyond the coding", "p wcnf 3 2\n5 1073741824 0\n",
     "literal 1073741824 out of range in WCNF clause \"5 1073741824 0\""},
    {"negative literal beyond the coding", "p wcnf 3 2\n5 -1073741824 0\n",
     "literal -1073741824 out of range in WCNF clause \"5 -1073741824 0\""},
    {"header-less clause without its 0", "h 1 2\n", "missing terminating 0 in WCNF clause \"h 1 2\""},
    {"header-less h alone", "h\n", "missing terminating 0 in WCNF clause \"h\""},
    {"header-less bad weight", "x 1 0\n", "Invalid integer \"x\" in WCNF clause \"x 1 0\""},
    {"comment after blanks is a clause", "p wcnf 3 2\n c note\n", "Invalid integer \"c\" in WCNF clause \" c note\""},
};

TEST(ReadWCNFClauses, Errors) {
    for (const auto& c : errorCases) {
        SCOPED_TRACE(c.name);
        Input in(c.input);
        // Each row gets a fresh Input, so nothing carries over from a row that stopped halfway.
        auto r = readWCNFClauses(in);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, c.message);
    }
}

TEST(ReadWCNFClauses, LinesHaveNoLengthLimit) {
    // A clause of 30,000 literals, with CR-LF ends: about 190 KB on one line.
    std::string text = "p wcnf 30000 1\r\n1";
    // The literals are negative, so the last one stored can be told from the weight and from the
    // closing 0.
    for (int v = 1; v <= 30000; ++v) text += " -" + std::to_string(v);
    text += " 0\r\n";
    Input in(text);
    auto r = readWCNFClauses(in);
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_EQ(r->clauses.size(), 1u);
    // Exactly the literals are stored: neither the leading weight 1 nor the final 0 is among them.
    EXPECT_EQ(r->clauses[0].size(), 30000u);
    EXPECT_EQ(r->clauses[0].back(), -30000);
}

TEST(ReadWCNFClauses, ReadErrorIsAnError) {
    // On Linux a directory can be opened for reading, and the first read then fails. That gives a
    // genuine read error without a special stream.
    std::FILE* dir = std::fopen("/", "r");
    ASSERT_NE(dir, nullptr);
    Input in(dir);
    auto r = readWCNFClauses(in);
    // Closed before the assertion, which would return from the test and leave the stream open.
    std::fclose(dir);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "could not parse WCNF: read error: is a directory");
}

TEST(ReadWCNFClauses, HugeClauseCountReservesNoMemoryUpFront) {
    // The declared count is the largest int64_t value. It has to be accepted as a number without
    // being used as a size to reserve.
    Input in(std::string_view("p wcnf 1 9223372036854775807\n1 1 0\n"));
    auto r = readWCNFClauses(in);
    ASSERT_TRUE(r.ok()) << r.error().message;
    // A ceiling of 1,048,576 entries and not an exact figure, because the growth of a vector is
    // left to the library.
    EXPECT_LT(r->clauses.capacity(), size_t{1} << 20);
}

TEST(ParseWCNFClause, HardOrSoft) {
    // The arguments top and headerless are passed in directly, so each way of marking a hard
    // clause can be tried without a file around it.
    struct Row {
        const char* line;
        int64_t top;
        bool headerless;
        bool hard;
        int64_t weight;
        // The literals without the weight and without the closing 0.
        Ints lits;
    };
    // With top 10, weights 10 and 11 are hard and 9 is soft, and the weight is kept as written.
    // With top 0 no such limit applies, so 11 is soft. Without a header "h" marks a hard clause,
    // whose weight is then 0, and a number marks a soft one. Tabs, repeated blanks and plus signs
    // are accepted.
    const Row rows[] = {
        {"10 1 -2 0", 10, false, true, 10, {1, -2}}, {"9 1 -2 0", 10, false, false, 9, {1, -2}},
        {"11 1 0", 10, false, true, 11, {1}},        {"11 1 0", 0, false, false, 11, {1}},
        {"h -3 0", 0, true, true, 0, {-3}},          {"4\t-3  0", 0, true, false, 4, {-3}},
        {"+4 +3 0", 0, true, false, 4, {3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        // The line is passed without a line end.
        auto c = parseWCNFClause(r.line, r.top, r.headerless);
        ASSERT_TRUE(c.ok()) << c.error().message;
        EXPECT_EQ(c->hard, r.hard);
        EXPECT_EQ(c->weight, r.weight);
        EXPECT_EQ(c->lits, r.lits);
    }
}

}  // namespace
}  // namespace parvel::maxsat
