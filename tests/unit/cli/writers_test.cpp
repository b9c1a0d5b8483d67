// The writers the front end installs on a solver: the certificate lines and
// the progress table exactly as printed, and the table waiting for the
// result lines of the search before it.
#include "cli/writers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "solver/progress.h"
#include "solver/slice.h"
#include "solver/solver.h"

namespace parvel::cli {
namespace {

// Compared verbatim with the captured output, so any change to the printed table must be repeated
// here. The header's length is also the width that each row of a real search has to match.
const char* const rule = "c ======================================================================================";
const char* const header = "c | Restarts |  Conflicts  |  Learned  |  Deleted  | Del% | Reduce |   Units learned   |";

// The clauses say that each of p pigeons sits in some hole and that no hole takes two of them,
// which is unsatisfiable as soon as p > h. Variables are numbered from 1, row by row: with 9
// pigeons and 8 holes the last is 8 * 8 + 7 + 1 = 72.
std::unique_ptr<solver::Solver> pigeonHole(int p, int h) {
    std::vector<std::vector<int64_t>> cnf;
    auto var = [&](int i, int j) { return int64_t{i * h + j + 1}; };
    for (int i = 0; i < p; ++i) {
        std::vector<int64_t> c;
        for (int j = 0; j < h; ++j) c.push_back(var(i, j));
        cnf.push_back(c);
    }
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < p; ++i) {
            // Pairs are taken with i < k, so each one is excluded once per hole.
            for (int k = i + 1; k < p; ++k) cnf.push_back({-var(i, j), -var(k, j)});
        }
    }
    solver::Problem pb = solver::ParseSlice(cnf);
    return solver::Solver::New(pb);
}

// Whether `line` is a table row: read back with the row's format and
// printed again, it comes out the same.
bool isRow(const std::string& line, long long nbVars) {
    long long v[8];
    // A blank in the format matches a run of blanks of any length, and the count of 8 says nothing
    // about the text after the last number. Printing the values again is what checks the padding
    // and the closing bar.
    if (std::sscanf(line.c_str(), "c | %lld | %lld | %lld | %lld | %lld%% | %lld | %lld/%lld |", &v[0], &v[1], &v[2],
                    &v[3], &v[4], &v[5], &v[6], &v[7]) != 8) {
        return false;
    }
    char buf[200];
    std::snprintf(buf, sizeof buf, "c | %8lld | %11lld | %9lld | %9lld | %3lld%% | %6lld | %8lld/%8lld |", v[0], v[1],
                  v[2], v[3], v[4], v[5], v[6], v[7]);
    return line == buf && v[7] == nbVars && v[4] <= 100;
}

// Whether `line` is a lemma: non-zero DIMACS literals, each followed by a
// blank, then 0.
bool isLemma(const std::string& line) {
    std::istringstream in(line);
    std::string rebuilt;
    long long x = 0;
    while (in >> x && x != 0) rebuilt += std::to_string(x) + " ";
    // Reading can also stop at the end of the text or at a word that is no number, so both the 0
    // and the stream state are checked. For "3 -5 0" the rebuilt text is "3 -5 " and adding "0"
    // gives the line back; doubled blanks or trailing text would differ. A lone "0" is refused,
    // being the empty clause.
    return x == 0 && in && rebuilt + "0" == line && !rebuilt.empty();
}

// Expects every line, the last included, to end in a newline, which is dropped: "a\nb\n" gives "a"
// and "b", and empty output gives no lines.
std::vector<std::string> linesOf(const std::string& out) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        const size_t nl = out.find('\n', at);
        lines.push_back(out.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

TEST(ProgressTableWriter, RowsWhileSearchingThenTheClosingLine) {
    // A short period lets rows appear during a search this small. The setting is static and
    // outlives this test, hence the second call once the search is over.
    solver::ProgressTask::setPeriodForTesting(std::chrono::milliseconds(5));
    auto s = pigeonHole(9, 8);
    ProgressTableWriter table(72);
    s->setProgressObserver(&table);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s->Solve(), solver::Unsat);
    const std::string out = testing::internal::GetCapturedStdout();
    solver::ProgressTask::setPeriodForTesting(std::chrono::milliseconds(3000));

    const auto lines = linesOf(out);
    // Three heading lines, at least one row and the closing rule.
    ASSERT_GE(lines.size(), 5u) << out;
    EXPECT_EQ(lines[0], rule);
    EXPECT_EQ(lines[1], header);
    EXPECT_EQ(lines[2], rule);
    EXPECT_EQ(lines.back(), rule);
    for (size_t i = 3; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(isRow(lines[i], 72)) << lines[i];
        EXPECT_EQ(lines[i].size(), lines[1].size()) << lines[i];
    }
}

// The last column shows the count the file declares, which the writer is
// given, not the engine's own (only the variables the constraints use).
TEST(ProgressTableWriter, RowColumns) {
    ProgressTableWriter table(72);
    solver::ProgressSample p;
    // Restarts is printed one higher than the sample's value (2 gives 3) and Reduce one lower (4
    // gives 3). Del% is deleted over learned, 333 of 1000, while the Learned column shows
    // nbLearnedStore.
    p.nbRestarts = 2;
    p.nbConflicts = 12345;
    p.nbLearnedStore = 600;
    p.nbLearned = 1000;
    p.nbDeleted = 333;
    p.idxReduce = 4;
    p.nbUnitLearned = 7;
    p.nbVars = 40;
    testing::internal::CaptureStdout();
    table.sample(p);
    p.nbLearned = 0;
    p.nbDeleted = 0;
    table.sample(p);  // nothing learned: 0%
    table.searchEnded();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "c |        3 |       12345 |       600 |       333 |  33% |      3 |        7/      72 |\n"
              "c |        3 |       12345 |       600 |         0 |   0% |      3 |        7/      72 |\n" +
                  std::string(rule) + "\n");
}

TEST(ProgressTableWriter, HeaderWaitsForTheResultsTakenBefore) {
    Chan<solver::Result> results;
    ProgressTableWriter table(0, &results);
    std::thread producer([&] { results.send(solver::Result{solver::Sat, {}, 3}); });
    ASSERT_TRUE(results.receive().has_value());  // taken, its line not yet written
    producer.join();
    std::atomic<bool> started{false};
    testing::internal::CaptureStdout();
    std::thread search([&] {
        table.searchStarted();
        started = true;
    });
    // Gives the search thread time to get past searchStarted if it did not wait. A thread that is
    // slow to start cannot make the next check fail, only make it prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(started.load());
    results.processed();
    // Joining first ensures that the heading has been printed and the flag set before either is
    // checked.
    search.join();
    EXPECT_TRUE(started.load());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(rule) + "\n" + header + "\n" + rule + "\n");
}

TEST(CertificateWriter, OneLinePerLemmaThenTheEmptyClause) {
    auto s = pigeonHole(6, 5);
    CertificateWriter cert;
    s->setProofObserver(&cert);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s->Solve(), solver::Unsat);
    const auto lines = linesOf(testing::internal::GetCapturedStdout());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "0");
    // Learned clauses and learned units are counted apart, and each gives one line; the 1 is the
    // final "0".
    EXPECT_EQ(static_cast<int64_t>(lines.size()), s->stats().NbLearned.load() + s->stats().NbUnitLearned.load() + 1);
    for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_TRUE(isLemma(lines[i])) << lines[i];
}

}  // namespace
}  // namespace parvel::cli
