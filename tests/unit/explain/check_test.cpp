// Unit propagation over the clause set and the certificate check built on
// it. On many random sets the propagation must agree with the pass-by-pass
// loop of the test support on the verdict, the extended assignment and
// every tag.
#include "explain/check.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "explain/parser.h"
#include "reference_propagation.h"

namespace parvel::explain {
namespace {

// Parses DIMACS text into a problem and moves it out of the parser's result; a parse error shows
// up with the parser's own message.
Problem read(const std::string& text) {
    Input in(text);
    auto r = ParseCNF(in);
    EXPECT_TRUE(r.ok()) << r.error().message;
    return std::move(*r);
}

TEST(ExplainCheck, NothingToPropagate) {
    Problem pb = read("p cnf 3 2\n1 0\n-1 2 3 0\n");
    pb.initTagged();
    // x1 satisfies no literal of the second clause but leaves 2 and 3 both open, so propagation
    // stops there without a conflict.
    EXPECT_FALSE(pb.unsat());
    EXPECT_EQ(pb.units, (Units{{1, 1}}));
    EXPECT_EQ(pb.tagged, (std::vector<bool>{true, false}));
}

// Clause 0 turns x1 into x2, and clause 2 is then false. Clause 1 is satisfied by x1 and never
// used, so its tag stays false.
TEST(ExplainCheck, PropagationToAConflictTagsWhatItUsed) {
    Problem pb = read("p cnf 2 3\n-1 2 0\n1 2 0\n-1 -2 0\n");
    // x1 is given as an assignment, not as a clause, so no tag stands for it.
    pb.units[1] = 1;
    pb.initTagged();
    EXPECT_TRUE(pb.unsat());
    EXPECT_EQ(pb.tagged, (std::vector<bool>{true, false, true}));
    // The member `unsat` writes what it derives back into `units`: x2 was added by the
    // propagation.
    EXPECT_EQ(pb.units, (Units{{1, 1}, {2, 1}}));
}

TEST(ExplainCheck, RepeatedLiteralStillPropagates) {
    // Once x2 is false, the first clause has two open places but only one distinct literal, so it
    // must count as a unit.
    Problem pb = read("p cnf 2 3\n1 1 2 0\n-2 0\n-1 0\n");
    pb.initTagged();
    EXPECT_TRUE(pb.unsat());
    EXPECT_EQ(pb.tagged, (std::vector<bool>{true, true, true}));
}

TEST(ExplainCheck, AgreesWithThePassByPassProcedure) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 3000; ++round) {
        const int nbVars = 1 + static_cast<int>(rng() % 12);
        const int nbClauses = static_cast<int>(rng() % 30);
        // Up to three clauses lie beyond `nbClauses`. They take part in propagation but have no
        // tag, because the tag vectors cover just the first `nbClauses`.
        const int nbAppended = static_cast<int>(rng() % 4);
        std::vector<std::vector<int64_t>> clauses;
        for (int i = 0; i < nbClauses + nbAppended; ++i) {
            std::vector<int64_t> c;
            // Length 0 is possible, and literals are drawn independently, so empty clauses,
            // repeats and tautologies all occur.
            const int len = static_cast<int>(rng() % 5);
            for (int k = 0; k < len; ++k) {
                const int64_t v = 1 + static_cast<int64_t>(rng() % static_cast<unsigned>(nbVars));
                c.push_back(rng() % 2 ? v : -v);
            }
            clauses.push_back(c);
        }
        Problem pb;
        pb.NbVars = nbVars;
        pb.nbClauses = nbClauses;
        pb.Clauses = clauses;
        for (int v = 1; v <= nbVars; ++v) {
            // About one variable in six starts with a value, 1 for true or -1 for false, which may
            // clash with the clauses.
            if (rng() % 6 == 0) pb.units[v] = rng() % 2 ? 1 : -1;
        }
        // The reference extends this copy in place; `pb.units` must stay as the starting point for
        // the runs below.
        Units refUnits = pb.units;
        std::vector<bool> refTags(static_cast<size_t>(nbClauses), false);
        const bool expect = reference::unsat(clauses, static_cast<size_t>(nbClauses), refUnits, refTags);
        pb.tagged.assign(static_cast<size_t>(nbClauses), false);
        // Run twice on the same problem: the second run must not be
        // disturbed by the state the first one left.
        for (int rep = 0; rep < 2; ++rep) {
            // Working on a copy keeps the units and the all-false tags of `pb` as they are, and
            // the probe further down starts from both.
            Problem again = pb;
            ASSERT_EQ(again.unsat(), expect) << "round " << round;
            // The lambda prints the clauses and the starting units; gtest evaluates the streamed
            // part only when the assertion fails.
            ASSERT_EQ(again.tagged, refTags) << "round " << round << " " << [&] {
                std::string d;
                for (auto& c : clauses) {
                    for (auto l : c) d += std::to_string(l) + " ";
                    d += "| ";
                }
                for (auto& [v, x] : pb.units) d += " u" + std::to_string(v) + "=" + std::to_string(x);
                return d;
            }();
            ASSERT_EQ(again.units, refUnits) << "round " << round;
        }
        // The free check on the same set: negate a random clause.
        std::vector<int64_t> probe;
        // `len` is drawn once, in the initialiser, so the loop bound does not change between
        // steps.
        for (int k = 0, len = static_cast<int>(rng() % 3); k < len; ++k) {
            const int64_t v = 1 + static_cast<int64_t>(rng() % static_cast<unsigned>(nbVars));
            probe.push_back(rng() % 2 ? v : -v);
        }
        Units withProbe = pb.units;
        // Negating a clause makes each of its literals false: the probe {3, -5} sets x3 to -1 and
        // x5 to 1. This overrides a starting value, and if both signs of a variable occur, the
        // later one wins.
        for (int64_t lit : probe) withProbe[lit < 0 ? -lit : lit] = lit > 0 ? -1 : 1;
        std::vector<bool> probeTags(static_cast<size_t>(nbClauses), false);
        const bool probeExpect = reference::unsat(clauses, static_cast<size_t>(nbClauses), withProbe, probeTags);
        const Units before = pb.units;
        ASSERT_EQ(unsat(pb, probe), probeExpect) << "round " << round;
        ASSERT_EQ(pb.tagged, probeTags) << "round " << round;
        // Unlike the member, the free `unsat` must leave `units` as it found them, while still
        // setting the tags.
        ASSERT_EQ(pb.units, before) << "round " << round;
    }
}

// The same propagation over a sparse numbering: variables far apart are
// renumbered, which must change nothing.
TEST(ExplainCheck, SparseVariablesPropagateAlike) {
    Problem pb = read("p cnf 1000000000 3\n-1 999999999 0\n-999999999 5 0\n-5 -1 0\n");
    pb.initTagged();
    // Negating -1 makes x1 true, which gives 999999999, then 5, and the last clause is false. No
    // clause is a unit, so all three tags come from this propagation.
    EXPECT_TRUE(unsat(pb, {-1}));
    EXPECT_EQ(pb.tagged, (std::vector<bool>{true, true, true}));
    // With x1 false, the first and last clauses hold and the middle one has two open literals, so
    // no conflict arises.
    EXPECT_FALSE(unsat(pb, {1}));
}

// Runs on the producer thread. It stops at the first refused send and closes the channel at the
// end, which tells the reader that no more lines will come.
void feed(Chan<std::string>& ch, std::vector<std::string> lines) {
    for (auto& l : lines) {
        if (!ch.send(l)) break;
    }
    ch.close();
}

TEST(ExplainCheck, UnsatChanVerdicts) {
    // x1 ∨ x2, x1 ∨ ¬x2, ¬x1 ∨ x2, ¬x1 ∨ ¬x2, and an unrelated x3 ∨ x4.
    const std::string text = "p cnf 4 5\n1 2 0\n1 -2 0\n-1 2 0\n-1 -2 0\n3 4 0\n";
    // `valid` matters only when `ok` is true, and `error` only when it is false.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool ok;
        bool valid;
        std::string error;
    };
    // In the first proof, negating 1 gives x2 from the first clause and breaks the second. With 1
    // learned, the third clause gives x2 and the fourth is false, so the empty clause follows.
    // Without that step the problem has no unit to start from, which is why a lone 0 is rejected.
    const std::vector<Case> cases = {
        {"proof through a learned unit", {"1 0", "0"}, true, true, ""},
        {"comment and empty lines are ignored", {"", "c hello", "v 1", "1 0", "0"}, true, true, ""},
        {"a line that does not follow", {"3 0", "0"}, true, false, ""},
        {"empty clause before its support", {"0"}, true, false, ""},
        {"closed without the empty clause", {"1 0"}, true, false, ""},
        {"a line that is no clause",
         {"1 x 0"},
         false,
         false,
         "could not parse clause [1 x 0]: parsing \"x\": invalid syntax"},
        {"a literal beyond the problem",
         {"7 0"},
         false,
         false,
         "certificate literal 7 names no variable of the problem"},
    };
    for (const auto& c : cases) {
        Problem pb = read(text);
        Chan<std::string> ch;
        // `std::thread` copies its arguments, so the channel needs `std::ref` for both sides to
        // share it.
        std::thread producer(feed, std::ref(ch), c.lines);
        auto r = pb.UnsatChan(ch);
        // The check can return before reading every line. Closing the channel before the join
        // makes further sends fail, so the producer leaves its loop and can be joined.
        ch.close();
        producer.join();
        ASSERT_EQ(r.ok(), c.ok) << c.name;
        if (r.ok()) {
            EXPECT_EQ(*r, c.valid) << c.name;
        } else {
            EXPECT_EQ(r.error().message, c.error) << c.name;
        }
        // Certificate clauses never outlive the check.
        EXPECT_EQ(pb.Clauses.size(), 5u) << c.name;
        // The proof uses the four clauses over x1 and x2; the unrelated fifth must stay untagged.
        if (c.valid) {
            EXPECT_EQ(pb.tagged, (std::vector<bool>{true, true, true, true, false})) << c.name;
        }
    }
}

TEST(ExplainCheck, InitTaggedMarksUnitClauses) {
    Problem pb = read("p cnf 3 4\n1 0\n1 2 0\n0\n-3 0\n");
    // Starting with every tag set shows that `initTagged` also clears tags. The empty clause is
    // not a unit and ends up untagged.
    pb.tagged = {true, true, true, true};
    pb.initTagged();
    EXPECT_EQ(pb.tagged, (std::vector<bool>{true, false, false, true}));
}

TEST(ExplainCheck, RestoreDropsAppendedClauses) {
    Problem pb = read("p cnf 2 2\n1 2 0\n-1 0\n");
    // `nbClauses` stays at 2, and that count is what separates the problem's own clauses from the
    // appended ones.
    pb.Clauses.push_back({2});
    pb.Clauses.push_back({-2});
    pb.initTagged();
    EXPECT_TRUE(pb.unsat());
    pb.restore();
    EXPECT_EQ(pb.Clauses.size(), 2u);
    // The appended units are gone from propagation too.
    pb.units = {{1, -1}};
    // x1 false gives x2 from the first clause and nothing objects. If the appended -2 were still
    // seen, this would be a conflict.
    EXPECT_FALSE(pb.unsat());
}

}  // namespace
}  // namespace parvel::explain
