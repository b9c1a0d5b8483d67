// The verbose progress table while a search runs, and the certificate
// queue: the two places where the search shares data with other threads
// (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "engine_helpers.h"
#include "solver/progress.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

const char* const rule = "c ======================================================================================";

TEST(Progress, RowsWhileSearchingThenTheClosingLine) {
    ProgressTable::setPeriodForTesting(std::chrono::milliseconds(5));
    auto s = solverOf(72, pigeonHole(9, 8));
    s->Verbose = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s->Solve(), Unsat);
    const std::string out = testing::internal::GetCapturedStdout();
    ProgressTable::setPeriodForTesting(std::chrono::milliseconds(3000));

    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        const size_t nl = out.find('\n', at);
        lines.push_back(out.substr(at, nl - at));
        at = nl + 1;
    }
    ASSERT_GE(lines.size(), 5u) << out;
    EXPECT_EQ(lines[0], rule);
    EXPECT_EQ(lines[1], "c | Restarts |  Conflicts  |  Learned  |  Deleted  | Del% | Reduce |   Units learned   |");
    EXPECT_EQ(lines[2], rule);
    EXPECT_EQ(lines.back(), rule);
    const std::regex row(R"(c \| +\d{1,8} \| +\d{1,11} \| +\d{1,9} \| +\d{1,9} \| +\d{1,3}% \| +\d{1,6} \| +\d{1,8}/      72 \|)");
    for (size_t i = 3; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], row)) << lines[i];
        EXPECT_EQ(lines[i].size(), lines[1].size()) << lines[i];
    }
}

TEST(Progress, CertificateQueueHandsOverEveryLineInOrder) {
    auto s = solverOf(30, pigeonHole(6, 5));
    s->Certified = true;
    Chan<std::string> ch;
    s->CertChan = &ch;
    Status st = Indet;
    std::thread worker([&] {
        st = s->Solve();
        ch.close();
    });
    std::vector<std::string> got;
    while (auto l = ch.receive()) got.push_back(*l);
    worker.join();
    EXPECT_EQ(st, Unsat);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "0");
    EXPECT_EQ(static_cast<int64_t>(got.size()),
              s->stats.NbLearned.load() + s->stats.NbUnitLearned.load() + 1);
}

}  // namespace
}  // namespace parvel::solver
