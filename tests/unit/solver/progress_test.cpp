// The progress task while a search runs, and the certificate queue: the two
// places where the search shares data with other threads (also run under
// ThreadSanitizer).
#include "solver/progress.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine_helpers.h"

namespace parvel::solver {
namespace {

using namespace enginetest;

TEST(Progress, SamplesBetweenTheStartAndTheEndOfEachSearch) {
    ProgressTask::setPeriodForTesting(std::chrono::milliseconds(5));
    auto s = solverOf(72, pigeonHole(9, 8));
    Recorder rec;
    s->setProgressObserver(&rec);
    EXPECT_EQ(s->Solve(), Unsat);
    ProgressTask::setPeriodForTesting(std::chrono::milliseconds(3000));

    ASSERT_GE(rec.events.size(), 3u);
    EXPECT_EQ(rec.events.front(), "start");
    EXPECT_EQ(rec.events.back(), "end");
    for (size_t i = 1; i + 1 < rec.events.size(); ++i) EXPECT_EQ(rec.events[i], "sample") << i;
    int64_t conflicts = 0;
    for (const ProgressSample& p : rec.samples) {
        EXPECT_GE(p.nbConflicts, conflicts);
        conflicts = p.nbConflicts;
        EXPECT_EQ(p.nbVars, 72);
        EXPECT_LE(p.nbDeleted, p.nbLearned);
        EXPECT_GE(p.idxReduce, 1);
    }
    EXPECT_LE(conflicts, s->stats().NbConflicts.load());
    // Each Solve reports on its own; an Unsat solver reports nothing.
    EXPECT_EQ(s->Solve(), Unsat);
    EXPECT_EQ(rec.events.back(), "end");
}

TEST(Progress, CertificateQueueHandsOverEveryLineInOrder) {
    auto s = solverOf(30, pigeonHole(6, 5));
    Chan<std::string> ch;
    CertificateQueue q(ch);
    s->setProofObserver(&q);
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
    EXPECT_EQ(static_cast<int64_t>(got.size()), s->stats().NbLearned.load() + s->stats().NbUnitLearned.load() + 1);
}

}  // namespace
}  // namespace parvel::solver
