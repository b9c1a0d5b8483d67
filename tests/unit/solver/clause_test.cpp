// The clause record and its storage: accessors that the layout could get
// wrong, exact PB degrees beyond 30 bits, and the slabs.
#include "solver/clause.h"

#include <gtest/gtest.h>

#include "engine_helpers.h"
#include "solver/clause_alloc.h"

namespace parvel::solver {
namespace {

using enginetest::ints;
using enginetest::lits;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif
#else
constexpr bool addressSanitizer = false;
#endif

// A read the compiler cannot drop.
Lit readLit(const Lit* p) { return Lit(*reinterpret_cast<const volatile int32_t*>(p)); }

TEST(ClauseRecord, LiteralsAndFlagsShareNoBits) {
    auto c = Clause::NewClause(lits({1, -3, 4}));
    EXPECT_EQ(c->Len(), 3);
    EXPECT_EQ(ints(c->lits()), (enginetest::Ints{1, -3, 4}));
    EXPECT_EQ(c->Cardinality(), 1);
    EXPECT_EQ(c->WeightSum(), 3);
    EXPECT_EQ(c->Weight(1), 1);
    EXPECT_FALSE(c->PseudoBoolean());
    EXPECT_EQ(c->pbData(), nullptr);
    c->lock();
    EXPECT_FALSE(c->isLocked());  // only a learned clause counts as locked
    c->swap(0, 2);
    EXPECT_EQ(c->CNF(), "4 -3 1 0");
    c->Shrink(1);
    EXPECT_EQ(c->CNF(), "4 0");
    EXPECT_EQ(Clause::NewClause({})->CNF(), "0");
}

TEST(ClauseRecord, LearnedClauseHasCardinalityOneWhateverItsLbd) {
    auto c = Clause::NewLearnedClause(lits({2, 5}));
    c->setLbd(7);
    EXPECT_EQ(c->lbd(), 7u);
    EXPECT_EQ(c->Cardinality(), 1);
    EXPECT_TRUE(c->Learned());
    c->lock();
    EXPECT_TRUE(c->isLocked());
    c->incLbd();
    EXPECT_EQ(c->lbd(), 8u);
    EXPECT_TRUE(c->isLocked());
    c->setLbd(3);
    EXPECT_TRUE(c->isLocked());
    c->unlock();
    EXPECT_FALSE(c->isLocked());
    EXPECT_EQ(c->lbdValue, learnedMask | 3u);
}

TEST(ClauseRecord, PBConstraintSortsByWeightAndKeepsWeightsWithLiterals) {
    auto c = Clause::NewPBClause(lits({1, 2, 3}), {1, 5, 3}, 4);
    EXPECT_EQ(ints(c->lits()), (enginetest::Ints{2, 3, 1}));
    EXPECT_EQ(c->Weight(0), 5);
    EXPECT_EQ(c->Weight(2), 1);
    EXPECT_EQ(c->WeightSum(), 9);
    EXPECT_EQ(c->Cardinality(), 4);
    EXPECT_EQ(c->lbdValue, 3u);
    c->swap(0, 2);
    EXPECT_EQ(ints(c->lits()), (enginetest::Ints{1, 3, 2}));
    EXPECT_EQ(c->Weight(0), 1);
    EXPECT_EQ(c->Get(0).Int(), 1);
    c->removeLit(0);  // the last literal moves into the gap
    EXPECT_EQ(ints(c->lits()), (enginetest::Ints{2, 3}));
    EXPECT_EQ(c->Weight(0), 5);
    EXPECT_EQ(c->WeightSum(), 8);
    EXPECT_EQ(c->pbData()->watched.size(), 3u);  // watch flags keep their length
    auto card = Clause::NewPBClause(lits({1, 2, 3}), {}, 2);
    EXPECT_EQ(card->Weight(1), 1);
    EXPECT_EQ(card->Cardinality(), 2);
}

TEST(ClauseRecord, DegreesBeyondThirtyBitsStayExact) {
    const int64_t big = (int64_t{1} << 33) + 7;
    auto c = Clause::NewPBClause(lits({1, 2, 3}), {big, big, 5}, big + 3);
    EXPECT_EQ(c->Cardinality(), big + 3);
    EXPECT_EQ(c->lbdValue & bothMasks, 0u);  // the low bits saturate, the flags stay clear
    c->updateCardinality(-big);
    EXPECT_EQ(c->Cardinality(), 3);
    c->updateCardinality(-10);
    EXPECT_EQ(c->Cardinality(), 1);
    EXPECT_EQ(c->WeightSum(), 2 * big + 5);
}

TEST(ClauseRecord, UpdateCardinalityNeverDropsBelowOne) {
    struct Case {
        int64_t card, add, want;
    } cases[] = {{3, -5, 1}, {3, -1, 2}, {3, -2, 1}, {3, -3, 1}, {1, -1, 1}, {1, 2, 3}, {2, 3, 5}};
    for (const auto& k : cases) {
        auto pb = Clause::NewPBClause(lits({1, 2, 3, 4, 5, 6}), {}, k.card);
        pb->updateCardinality(k.add);
        EXPECT_EQ(pb->Cardinality(), k.want) << k.card << " " << k.add;
        EXPECT_EQ(pb->lbdValue, static_cast<uint32_t>(k.want - 1)) << k.card << " " << k.add;
    }
}

TEST(ClauseRecordDeath, InvalidConstructions) {
    EXPECT_DEATH(Clause::NewPBClause(lits({1, 2}), {1, 1}, 0), "Invalid cardinality value");
    EXPECT_DEATH(Clause::NewPBClause(lits({1, 2}), {1, 1}, -3), "Invalid cardinality value");
    EXPECT_DEATH(Clause::NewPBClause(lits({1}), {}, 0), "Invalid cardinality value");
    EXPECT_DEATH(Clause::NewPBClause(lits({1}), {}, -2), "Invalid cardinality value");
    EXPECT_DEATH(Clause::NewPBClause(lits({1, 2}), {1}, 1), "not as many lits as weights");
    const int64_t half = int64_t{1} << 62;
    EXPECT_DEATH(Clause::NewPBClause(lits({1, 2}), {half, half}, 1)->WeightSum(), "overflows 64 bits");
}

TEST(ClauseAlloc, SuccessiveRequestsAreAdjacentUntilASlabIsFull) {
    allocator a;
    auto v1 = a.newLits(lits({1, 2, 3}));
    auto v2 = a.newLits(lits({4, 5, 6, 7}));
    EXPECT_EQ(v1.data() + 3, v2.data());
    EXPECT_EQ(ints(v2), (enginetest::Ints{4, 5, 6, 7}));
    EXPECT_EQ(a.ptrFree(), 7u);
    const uint32_t* first = a.slabBase();
    // Fill the slab but for 2 entries; a request of 3 starts a new slab.
    std::vector<Lit> filler(nbLitsAlloc - 9, Lit(0));
    a.newLits(filler);
    EXPECT_EQ(a.ptrFree(), nbLitsAlloc - 2);
    auto v3 = a.newLits(lits({8, 9, 10}));
    EXPECT_NE(a.slabBase(), first);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(v3.data()), a.slabBase());
    EXPECT_EQ(a.ptrFree(), 3u);
    EXPECT_EQ(ints(v1), (enginetest::Ints{1, 2, 3}));  // the old slab lives on
}

TEST(ClauseAlloc, RequestLongerThanASlabGetsStorageOfItsOwn) {
    allocator a;
    a.newLits(lits({1}));
    std::vector<Lit> huge(nbLitsAlloc + 1, Lit(6));
    auto v = a.newLits(huge);
    EXPECT_EQ(v.size(), huge.size());
    EXPECT_EQ(v.back(), Lit(6));
    EXPECT_EQ(a.ptrFree(), 1u);  // the slab was not touched
    Clause* c = a.newRecord(static_cast<uint32_t>(nbLitsAlloc + 1));
    EXPECT_EQ(c->Len(), static_cast<int>(nbLitsAlloc + 1));
    EXPECT_EQ(a.ptrFree(), 1u);
    delete c;
}

TEST(ClauseAlloc, RetiredSlabIsFreedWithItsLastRecord) {
    allocator a;
    const size_t before = allocator::nbLiveSlabs();
    Clause* c1 = a.newRecord(3);
    Clause* c2 = a.newRecord(40);
    EXPECT_EQ(allocator::nbLiveSlabs(), before + 1);
    a.retireCurrent();
    Clause* c3 = a.newRecord(2);
    EXPECT_EQ(allocator::nbLiveSlabs(), before + 2);
    delete c1;
    EXPECT_EQ(allocator::nbLiveSlabs(), before + 2);
    delete c2;  // the retired slab's last record
    EXPECT_EQ(allocator::nbLiveSlabs(), before + 1);
    delete c3;  // the current slab stays
    EXPECT_EQ(allocator::nbLiveSlabs(), before + 1);
}

TEST(ClauseAlloc, RecordsAreAlignedForTheirPBData) {
    allocator a;
    a.newLits(lits({1}));  // an odd free position
    Clause* c = a.newRecord(3, true);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c->pbData()) % alignof(PBData), 0u);
    c->pbData()->degree = 2;
    EXPECT_EQ(c->Cardinality(), 2);
    delete c;
}

TEST(ClauseAlloc, ReferencesLeadBackToEveryKindOfRecord) {
    allocator a;
    Clause* plain = a.newRecord(3);
    Clause* pb = a.newRecord(5, true);
    Clause* huge = a.newRecord(static_cast<uint32_t>(nbLitsAlloc + 3));  // a slab of its own
    for (Clause* c : {plain, pb, huge}) {
        EXPECT_EQ(clauseAt(refOf(c)), c);
        c->Set(c->Len() - 1, Lit(7));
        EXPECT_EQ(clauseAt(refOf(c))->Get(c->Len() - 1), Lit(7));
    }
    EXPECT_NE(refOf(plain), refOf(pb));
    for (Clause* c : {plain, pb, huge}) delete c;
}

TEST(ClauseAlloc, CompactionLeavesASlabIdTakenOverByAnotherAllocatorAlone) {
    // Slab ids are reused: the id of a's first slab, freed, goes to b's
    // slab, and a's compaction must not slide records into it.
    allocator a, b;
    Clause* gone = a.newRecord(3);
    a.retireCurrent();
    Clause* kept = a.newRecord(4);
    kept->litData()[0] = Lit(1);
    kept->litData()[3] = Lit(9);
    delete gone;  // a's first slab is freed with it
    Clause* other = b.newRecord(6);
    for (int i = 0; i < 6; ++i) other->litData()[i] = Lit(20 + i);
    const std::vector<Clause*> moved = a.compactInPlace({kept});
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]->Len(), 4);
    EXPECT_EQ(moved[0]->Get(0), Lit(1));
    EXPECT_EQ(moved[0]->Get(3), Lit(9));
    EXPECT_EQ(clauseAt(refOf(moved[0])), moved[0]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(other->Get(i), Lit(20 + i));
    delete moved[0];
    delete other;
}

// Slab memory comes from mmap, which AddressSanitizer does not watch: the
// allocator poisons what no live record holds, so that a stale reference
// to a deleted clause, or to where compaction moved one from, is reported.
TEST(ClauseAllocDeath, StaleRecordsAreReportedUnderAddressSanitizer) {
    if (!addressSanitizer) GTEST_SKIP() << "only an AddressSanitizer build can see poisoned slab memory";
    allocator a;
    Clause* gone = a.newRecord(3);
    Clause* pb = a.newRecord(4, true);
    Clause* kept = a.newRecord(5);
    for (int i = 0; i < 5; ++i) kept->Set(i, Lit(10 + i));
    const Lit* goneLits = gone->litData();
    const Lit* pbLits = pb->litData();
    delete gone;
    delete pb;
    EXPECT_DEATH(readLit(goneLits), "use-after-poison");
    EXPECT_DEATH(readLit(pbLits + 3), "use-after-poison");
    // Beyond the last record: never handed out.
    EXPECT_DEATH(readLit(kept->litData() + allocator::recordWords(5) - 4), "use-after-poison");

    // Compaction slides `kept` down over the dead records; its old place
    // lies beyond the new end and is poisoned, the moved record is not.
    const Lit* oldLits = kept->litData();
    const std::vector<Clause*> moved = a.compactInPlace({kept});
    ASSERT_EQ(moved.size(), 1u);
    ASSERT_NE(moved[0], kept);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(readLit(moved[0]->litData() + i), Lit(10 + i));
    EXPECT_DEATH(readLit(oldLits + 4), "use-after-poison");
    Clause* fresh = a.newRecord(2);  // carved after the moved record, readable again
    fresh->Set(1, Lit(3));
    EXPECT_EQ(readLit(fresh->litData() + 1), Lit(3));
    delete fresh;
    delete moved[0];
}

}  // namespace
}  // namespace parvel::solver
