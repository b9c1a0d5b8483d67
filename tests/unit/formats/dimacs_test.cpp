// What ParseCNF builds. The reader's messages are checked end to end,
// fully nested, by the dimacs case table; here the structure of the
// problems and the buffered file path.
#include "formats/dimacs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "unit/solver/model_helpers.h"

namespace parvel::solver {
namespace {

using testing::expectShape;
using testing::Shape;
using testing::shapeOf;

// Text without a line feed comes back unchanged, so such a row is simply read twice under the same
// name.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Every row is read twice: as written, and with CR-LF line ends.
TEST(ParseCNF, Reads) {
    // In want, the first number is the largest variable that occurs in the clauses and the second
    // is the header's count: "p cnf 9 1" with "-7 1 0" gives 7 and 9. Clauses here end at their 0
    // and may run across lines. Unit clauses are worked in while reading: -1 turns {1, 2} into 2,
    // which turns {-2, 3} into 3, so no clause is left and the status is Sat.
    struct Row {
        const char* name;
        std::string text;
        Shape want;
    } rows[] = {
        {"two clauses", "p cnf 3 2\n1 -3 0\n2 3 -1 0\n", {3, 3, Indet, {}, {{1, -3}, {2, 3, -1}}}},
        {"no final line feed", "p cnf 3 2\n1 -3 0\n2 3 -1 0", {3, 3, Indet, {}, {{1, -3}, {2, 3, -1}}}},
        {"clause across lines", "p cnf 3 1\n1\n-3\t2 0\n", {3, 3, Indet, {}, {{1, -3, 2}}}},
        {"empty input", "", {0, 0, Sat, {}, {}}},
        {"only comments", "c one\nc two", {0, 0, Sat, {}, {}}},
        {"empty header", "p cnf 0 0\n", {0, 0, Sat, {}, {}}},
        {"lone 0", "0\n", {0, 0, Unsat, {}, {}}},
        {"comment after a clause", "p cnf 2 1\n1 2 0\nc done\n", {2, 2, Indet, {}, {{1, 2}}}},
        {"comment after an empty line", "p cnf 2 2\n1 2 0\n\nc gap\n-1 0\n", {2, 2, Sat, {-1, 2}, {}}},
        {"comment after blanks behind the 0", "p cnf 2 1\n1 2 0  \nc x\n", {2, 2, Indet, {}, {{1, 2}}}},
        {"indented comment and a line of blanks", "p cnf 2 1\n \t\n  c x\n1 2 0\n", {2, 2, Indet, {}, {{1, 2}}}},
        {"comment on the line of a clause's 0", "p cnf 2 1\n1 2 0 c x\n", {2, 2, Indet, {}, {{1, 2}}}},
        {"header after empty lines and comments", "\n\nc a\n  p cnf 2 1\n1 2 0\n", {2, 2, Indet, {}, {{1, 2}}}},
        {"unit clauses simplified", "p cnf 3 3\n1 2 0\n-1 0\n-2 3 0\n", {3, 3, Sat, {-1, 2, 3}, {}}},
        {"second header before any clause replaces the first",
         "p cnf 2 1\np cnf 3 1\n-1 3 0\n",
         {3, 3, Indet, {}, {{-1, 3}}}},
        {"wcnf header accepted", "p wcnf 3 2\n1 2 0\n", {2, 3, Indet, {}, {{1, 2}}}},
        {"extra header fields ignored", "p cnf 2 1 junk\n1 2 0\n", {2, 2, Indet, {}, {{1, 2}}}},
        {"huge clause count only sizes", "p cnf 2 9223372036854775807\n1 2 0\n", {2, 2, Indet, {}, {{1, 2}}}},
        {"trailing white space", "p cnf 2 1\n1 2 0\n \n\t", {2, 2, Indet, {}, {{1, 2}}}},
        {"declared far more than used: sized by use",
         "p cnf 1073741823 1\n-2 1 0\n",
         {2, 1073741823, Indet, {}, {{-2, 1}}}},
        {"gaps below the largest variable stay", "p cnf 9 1\n-7 1 0\n", {7, 9, Indet, {}, {{-7, 1}}}},
    };
    for (const auto& r : rows) {
        for (const std::string& text : {r.text, withCrLf(r.text)}) {
            const std::string name = std::string(r.name) + (text == r.text ? "" : " (CR-LF)");
            Input in(text);
            auto pb = ParseCNF(in);
            ASSERT_TRUE(pb.ok()) << name << ": " << pb.error().message;
            expectShape(shapeOf(*pb), r.want, name);
            // The model has one entry per variable, also for problems already decided while
            // reading.
            EXPECT_EQ(pb->model.size(), static_cast<size_t>(pb->NbVars)) << name;
        }
    }
}

// Numbers and comments that straddle the 4096-byte buffer of a file read
// the same as from memory.
TEST(ParseCNF, BufferBoundaries) {
    // The clauses start at byte 14 + pad. With pad 4080 that is 4094, so a 4096-byte buffer ends
    // between the 1 and the 2 of -12; with 4081 it ends just after the minus sign, and with 4082
    // just before the clause. Larger pads put the split inside the comment line.
    for (int pad = 4080; pad < 4110; ++pad) {
        std::string text = "p cnf 30 2\nc " + std::string(static_cast<size_t>(pad), 'x') + "\n";
        text += "-12 30 0\n7 -29 3 0\nc tail";
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        // The stream stands at its end after the write, and C requires a repositioning between
        // writing and reading.
        std::rewind(f);
        Input fromFile(f);
        auto a = ParseCNF(fromFile);
        // The test opened the file and closes it itself; a is still used afterwards.
        std::fclose(f);
        Input fromText(text);
        auto b = ParseCNF(fromText);
        ASSERT_TRUE(a.ok() && b.ok()) << pad;
        expectShape(shapeOf(*a), shapeOf(*b), "pad " + std::to_string(pad));
        EXPECT_EQ(a->Clauses.size(), 2u) << pad;
    }
}

// A stream that yields `text` and then fails with EIO, as a disk or a
// network file system may in the middle of a file.
struct FailingText {
    std::string text;
    // Bytes handed out so far. It never passes text.size(), so the subtraction in failingRead
    // cannot wrap around.
    size_t pos = 0;
};

ssize_t failingRead(void* cookie, char* buf, size_t size) {
    auto* f = static_cast<FailingText*>(cookie);
    // The failure comes on the call after the last byte, or on the first call if the text is
    // empty. Returning -1 with errno set is what tells stdio of an error; returning 0 would mean
    // end of file.
    if (f->pos == f->text.size()) {
        errno = EIO;
        return -1;
    }
    // A short count is no error to stdio, which calls again when it needs more.
    const size_t n = std::min(size, f->text.size() - f->pos);
    std::memcpy(buf, f->text.data() + f->pos, n);
    f->pos += n;
    return static_cast<ssize_t>(n);
}

TEST(ParseCNF, ReadFailures) {
    // The message depends on where the reader stood. Between clauses or in a comment the read
    // error appears bare. Inside the header or a clause it is wrapped, and "1 " (waiting for the
    // next literal) differs from "1 2", where more digits of the 2 could still follow.
    struct Row {
        const char* before;
        const char* message;
    } rows[] = {
        {"", "read error: input/output error"},
        {"p cnf 2 1\n", "read error: input/output error"},
        {"c comment", "read error: input/output error"},
        {"p cnf 2", "cannot parse CNF header: cannot read header: read error: input/output error"},
        {"p cnf 2 1\n1 ", "cannot parse clause: could not read digit: read error: input/output error"},
        {"p cnf 2 1\n1 -", "cannot parse clause: cannot read int: read error: input/output error"},
        {"p cnf 2 1\n1 2", "cannot parse clause: cannot read int: read error: input/output error"},
    };
    for (const auto& r : rows) {
        FailingText cookie{r.before};
        // Only the read callback is given. The cookie is a local declared before the stream and
        // outlives it, because the stream is closed within the same round.
        std::FILE* f = fopencookie(&cookie, "r", cookie_io_functions_t{failingRead, nullptr, nullptr, nullptr});
        ASSERT_NE(f, nullptr);
        Input in(f);
        auto pb = ParseCNF(in);
        std::fclose(f);
        ASSERT_FALSE(pb.ok()) << r.before;
        EXPECT_EQ(pb.error().message, r.message) << r.before;
    }
}

TEST(ParseCNF, VariableLimit) {
    Input in("p cnf 1001 0\n");
    // The second argument is the largest count allowed: 1001 fails against 1000 in the header,
    // before any clause is looked at.
    auto pb = ParseCNF(in, 1000);
    ASSERT_FALSE(pb.ok());
    EXPECT_EQ(pb.error().message, "cannot parse CNF header: nbvars 1001 is too large (at most 1000)");
}

}  // namespace
}  // namespace parvel::solver
