// The C++ interface's file solving: each format's answer and cost, and the
// messages of files that cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "parvel/parvel.h"

namespace {

// Writes small problem files to the test temporary directory, passes their paths to
// parvel::solveFile and compares the result, or the ReadError thrown, with a table. The unnamed
// stream in writeFile closes at the end of its statement, so the text is written out before the
// solver opens the file.
std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

TEST(SolveFile, EveryFormatAnswersWithItsCost) {
    struct Case {
        const char* name;
        const char* text;
        parvel::Answer answer;
        int64_t cost;
        std::vector<bool> model;
    };
    // Model entry i is variable i + 1, and unsatisfiable files expect cost 0 and an empty model.
    // In soft.wcnf the weight 10 equals the top, so that clause is hard: x1 alone breaks the
    // clause of weight 3, x2 alone the one of weight 4, and the optimum is 3.
    const Case cases[] = {
        {"sat.cnf", "p cnf 2 2\n1 2 0\n-1 0\n", parvel::Answer::satisfiable, 0, {false, true}},
        {"unsat.cnf", "p cnf 1 2\n1 0\n-1 0\n", parvel::Answer::unsatisfiable, 0, {}},
        {"min.opb", "min: +1 x1 +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n", parvel::Answer::satisfiable, 1, {true, false}},
        {"negative.opb", "min: -1 x1 ;\n+1 x1 >= 0 ;\n", parvel::Answer::satisfiable, -1, {true}},
        {"soft.wcnf", "p wcnf 2 3 10\n10 1 2 0\n3 -1 0\n4 -2 0\n", parvel::Answer::satisfiable, 3, {true, false}},
        {"hard.wcnf", "p wcnf 1 2 5\n5 1 0\n5 -1 0\n", parvel::Answer::unsatisfiable, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const parvel::Result r = parvel::solveFile(writeFile(c.name, c.text));
        EXPECT_EQ(r.answer, c.answer);
        EXPECT_EQ(r.cost, c.cost);
        EXPECT_EQ(r.model, c.model);
    }
}

TEST(SolveFile, UnreadableFilesThrowTheCommandLinesMessage) {
    const std::string bad = writeFile("bad.cnf", "p cnf 1 1\nx 0\n");
    // The text is valid DIMACS, so the refusal can come only from the file's name.
    const std::string txt = writeFile("x.txt", "p cnf 1 1\n1 0\n");
    const std::string badWcnf = writeFile("bad.wcnf", "p wcnf 1 1 5\n5 x 0\n");
    const struct {
        std::string path;
        std::string prefix;
    } cases[] = {
        {bad, "could not parse DIMACS file \"" + bad + "\": "},
        {txt, "invalid file format for \"" + txt + "\""},
        {badWcnf, "could not parse wcnf content: "},
        {::testing::TempDir() + "missing.cnf", "could not open \"" + ::testing::TempDir() + "missing.cnf\": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            parvel::solveFile(c.path);
            ADD_FAILURE() << "no error";
        } catch (const parvel::ReadError& e) {
            // Searching backwards from position 0 can match only at the start, which leaves the
            // rest of the message free.
            EXPECT_EQ(std::string(e.what()).rfind(c.prefix, 0), 0u) << e.what();
        }
    }
}

}  // namespace
