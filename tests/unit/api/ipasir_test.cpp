// The C interface as a program uses it: incremental sequences of clauses
// and assumptions checked against brute force, failed assumptions, the
// terminate and learn callbacks, variables named late, and calls out of
// their state.
#include "parvel/ipasir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "brute_force_cnf.h"

namespace {

using Clauses = std::vector<std::vector<int>>;

struct Ipasir {
    void* s = ipasir_init();
    ~Ipasir() { ipasir_release(s); }
    void clause(const std::vector<int>& c) {
        for (const int l : c) ipasir_add(s, l);
        ipasir_add(s, 0);
    }
    int solve(const std::vector<int>& assumptions = {}) {
        for (const int l : assumptions) ipasir_assume(s, l);
        return ipasir_solve(s);
    }
};

bool holds(const Clauses& f, const std::vector<int>& lits, uint64_t bits) {
    for (const int l : lits) {
        if (!parvel::bruteforce::litTrue(l, bits)) return false;
    }
    return parvel::bruteforce::clausesHold(f, bits);
}

bool satisfiable(const Clauses& f, const std::vector<int>& assumed, int nbVars) {
    for (uint64_t bits = 0; bits < (uint64_t{1} << nbVars); ++bits) {
        if (holds(f, assumed, bits)) return true;
    }
    return false;
}

// Every answer of `s` after a solve of `f` under `assumed`: a model that
// satisfies both, or failed assumptions that with `f` alone are
// unsatisfiable.
void checkAnswer(Ipasir& s, int answer, const Clauses& f, const std::vector<int>& assumed, int nbVars) {
    const bool expectSat = satisfiable(f, assumed, nbVars);
    ASSERT_EQ(answer, expectSat ? 10 : 20);
    if (expectSat) {
        uint64_t bits = 0;
        for (int v = 1; v <= nbVars; ++v) {
            const int val = ipasir_val(s.s, v);
            // 0 only for a variable never named, which no clause holds.
            ASSERT_TRUE(val == v || val == -v || val == 0) << val;
            if (val == v) bits |= uint64_t{1} << (v - 1);
            ASSERT_EQ(ipasir_val(s.s, -v), val);  // the same literal of the model
        }
        ASSERT_TRUE(holds(f, assumed, bits));
    } else {
        std::vector<int> failed;
        for (const int l : assumed) {
            if (ipasir_failed(s.s, l)) failed.push_back(l);
        }
        ASSERT_FALSE(satisfiable(f, failed, nbVars));
    }
}

TEST(Ipasir, SignatureNamesTheSolver) { EXPECT_EQ(std::string(ipasir_signature()).rfind("parvel ", 0), 0u); }

TEST(Ipasir, IncrementalSequence) {
    Ipasir s;
    Clauses f = {{1, 2}, {-1, 2}, {-2, 3}};
    for (const auto& c : f) s.clause(c);
    EXPECT_EQ(s.solve(), 10);
    EXPECT_EQ(ipasir_val(s.s, 2), 2);
    EXPECT_EQ(ipasir_val(s.s, 3), 3);
    // Assumptions last one solve.
    EXPECT_EQ(s.solve({-3}), 20);
    EXPECT_TRUE(ipasir_failed(s.s, -3));
    EXPECT_EQ(s.solve(), 10);
    // A clause added after a solve joins the formula; one with a new
    // variable too.
    s.clause({-3, 7});
    f.push_back({-3, 7});
    EXPECT_EQ(s.solve({-7, 1}), 20);
    EXPECT_TRUE(ipasir_failed(s.s, -7));
    EXPECT_EQ(s.solve({5}), 10);
    EXPECT_EQ(ipasir_val(s.s, 5), 5);
    EXPECT_EQ(ipasir_val(s.s, 7), 7);
    EXPECT_EQ(ipasir_val(s.s, 8), 0);  // never named
    s.clause({-2});
    EXPECT_EQ(s.solve(), 20);
    EXPECT_FALSE(ipasir_failed(s.s, 1));
    EXPECT_EQ(s.solve({1}), 20);
    EXPECT_FALSE(ipasir_failed(s.s, 1));  // the formula alone is refuted
}

TEST(Ipasir, FailedAssumptions) {
    struct Case {
        const char* name;
        Clauses f;
        std::vector<int> assumed;
        std::vector<int> mustFail;  // in every answer
        std::vector<int> neverFail;
    };
    const std::vector<Case> cases = {
        {"contradictory assumptions", {{1, 2}}, {3, -3, 1}, {3, -3}, {1}},
        {"assumption against a unit", {{-4}, {1, 2}}, {2, 4}, {4}, {2}},
        {"assumption refuted by propagation", {{-1, -2}, {3, 4}}, {1, 2, 3}, {1, 2}, {3}},
        {"refuted only by search", {{1, 2, 3}, {1, 2, -3}, {1, -2, 3}, {1, -2, -3}, {5, 6}}, {-1, 5}, {-1}, {5}},
        {"repeated assumption", {{-1}}, {1, 1}, {1}, {}},
        {"formula alone unsatisfiable", {{1}, {-1}}, {2}, {}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ipasir s;
        for (const auto& cl : c.f) s.clause(cl);
        ASSERT_EQ(s.solve(c.assumed), 20);
        for (const int l : c.mustFail) EXPECT_TRUE(ipasir_failed(s.s, l)) << l;
        for (const int l : c.neverFail) EXPECT_FALSE(ipasir_failed(s.s, l)) << l;
    }
}

TEST(Ipasir, ClausesAreNormalisedAndEmptyClauseRefutes) {
    Ipasir s;
    s.clause({1, -1, 2});  // always satisfied
    s.clause({2, 2, -3, 2});
    s.clause({-2});
    EXPECT_EQ(s.solve(), 10);
    EXPECT_EQ(ipasir_val(s.s, 3), -3);
    s.clause({});
    EXPECT_EQ(s.solve(), 20);
    EXPECT_EQ(s.solve({1}), 20);
    EXPECT_FALSE(ipasir_failed(s.s, 1));
}

TEST(Ipasir, CallsOutOfTheirStateAnswerZero) {
    Ipasir s;
    s.clause({1});
    EXPECT_EQ(ipasir_val(s.s, 1), 0);  // no solve yet
    EXPECT_EQ(s.solve(), 10);
    EXPECT_EQ(ipasir_failed(s.s, 1), 0);  // Sat
    ipasir_add(s.s, 2);                   // back to INPUT
    EXPECT_EQ(ipasir_val(s.s, 1), 0);
    ipasir_add(s.s, 0);
    EXPECT_EQ(s.solve({-1}), 20);
    EXPECT_EQ(ipasir_val(s.s, 1), 0);
    EXPECT_EQ(ipasir_val(s.s, 0), 0);
    EXPECT_EQ(ipasir_failed(s.s, 0), 0);
    ipasir_release(nullptr);
}

TEST(Ipasir, VariableBeyondTheLimitMakesTheSolverAnswerUnknown) {
    Ipasir s;
    s.clause({1, 2});
    ipasir_add(s.s, 1 << 30);
    ipasir_add(s.s, 0);
    EXPECT_EQ(s.solve(), 0);
    EXPECT_EQ(ipasir_val(s.s, 1), 0);
}

// The pigeon-hole problem with n+1 pigeons and n holes: unsatisfiable and
// slow to refute for a CDCL search from n = 10 or so.
void pigeons(Ipasir& s, int n) {
    auto var = [n](int p, int h) { return p * n + h + 1; };
    for (int p = 0; p <= n; ++p) {
        std::vector<int> c;
        for (int h = 0; h < n; ++h) c.push_back(var(p, h));
        s.clause(c);
    }
    for (int h = 0; h < n; ++h) {
        for (int p = 0; p <= n; ++p) {
            for (int q = p + 1; q <= n; ++q) s.clause({-var(p, h), -var(q, h)});
        }
    }
}

TEST(Ipasir, TerminateStopsTheSearchAndTheSolverGoesOn) {
    Ipasir s;
    pigeons(s, 12);
    struct Poll {
        int calls = 0;
        int stopAfter = 3;
    } poll;
    ipasir_set_terminate(s.s, &poll, [](void* d) {
        auto* p = static_cast<Poll*>(d);
        return ++p->calls > p->stopAfter ? 1 : 0;
    });
    EXPECT_EQ(s.solve(), 0);
    EXPECT_GT(poll.calls, poll.stopAfter);
    EXPECT_EQ(ipasir_val(s.s, 1), 0);
    EXPECT_EQ(ipasir_failed(s.s, 1), 0);
    // Asked to stop from the start: no search at all.
    poll.calls = 0;
    poll.stopAfter = 0;
    EXPECT_EQ(s.solve(), 0);
    EXPECT_EQ(poll.calls, 1);
    // Without the callback, and with a refuting assumption, it answers.
    ipasir_set_terminate(s.s, nullptr, nullptr);
    s.clause({-1, 200});
    EXPECT_EQ(s.solve({1, -200}), 20);
    EXPECT_TRUE(ipasir_failed(s.s, 1));
    EXPECT_TRUE(ipasir_failed(s.s, -200));
}

TEST(Ipasir, LearnedClausesAreImpliedAndWithinTheLength) {
    Ipasir s;
    pigeons(s, 5);
    struct Learned {
        std::vector<std::vector<int>> clauses;
    } learned;
    const int maxLength = 8;
    ipasir_set_learn(s.s, &learned, maxLength, [](void* d, int* c) {
        std::vector<int> lits;
        while (*c != 0) lits.push_back(*c++);
        static_cast<Learned*>(d)->clauses.push_back(lits);
    });
    EXPECT_EQ(s.solve({1}), 20);
    ASSERT_FALSE(learned.clauses.empty());
    for (const auto& c : learned.clauses) {
        EXPECT_GE(c.size(), 1u);
        EXPECT_LE(c.size(), static_cast<size_t>(maxLength));
    }
    // Implied by the formula alone: adding a learned clause's negation as
    // assumptions must be refuted without the learned clause's help.
    for (size_t i = 0; i < learned.clauses.size() && i < 20; ++i) {
        Ipasir fresh;
        pigeons(fresh, 5);
        std::vector<int> negation;
        for (const int l : learned.clauses[i]) negation.push_back(-l);
        EXPECT_EQ(fresh.solve(negation), 20);
    }
    // Removed: nothing more arrives.
    ipasir_set_learn(s.s, nullptr, 0, nullptr);
    const size_t before = learned.clauses.size();
    EXPECT_EQ(s.solve(), 20);
    EXPECT_EQ(learned.clauses.size(), before);
}

// Variables named after a solve join the same search: what it learned
// still holds, so refuting the same assumption again takes a fraction of
// the conflicts (seen through the learned clauses reported).
TEST(Ipasir, NewVariablesKeepWhatTheSearchLearned) {
    Ipasir s;
    // Pigeon-hole with a way out: z (variable 1) frees every pigeon, so
    // the formula is satisfiable and refuted only under -z.
    const int n = 7, z = 1;
    auto var = [n](int p, int h) { return 2 + p * n + h; };
    for (int p = 0; p <= n; ++p) {
        std::vector<int> c = {z};
        for (int h = 0; h < n; ++h) c.push_back(var(p, h));
        s.clause(c);
    }
    for (int h = 0; h < n; ++h) {
        for (int p = 0; p <= n; ++p) {
            for (int q = p + 1; q <= n; ++q) s.clause({-var(p, h), -var(q, h)});
        }
    }
    int64_t learned = 0;
    ipasir_set_learn(s.s, &learned, 1 << 20, [](void* d, int*) { ++*static_cast<int64_t*>(d); });
    ASSERT_EQ(s.solve({-z}), 20);
    EXPECT_TRUE(ipasir_failed(s.s, -z));
    const int64_t first = learned;
    ASSERT_GT(first, 100);
    // New variables in a clause and in an assumption, then the same
    // question again.
    const int fresh = 2 + (n + 1) * n;
    s.clause({fresh, fresh + 1, -z});
    learned = 0;
    ASSERT_EQ(s.solve({-z, fresh + 2}), 20);
    EXPECT_TRUE(ipasir_failed(s.s, -z));
    EXPECT_FALSE(ipasir_failed(s.s, fresh + 2));
    EXPECT_LT(learned, first / 4) << "first solve learned " << first;
    EXPECT_EQ(s.solve({fresh + 2, -fresh}), 10);
    EXPECT_EQ(ipasir_val(s.s, z), z);
    EXPECT_EQ(ipasir_val(s.s, fresh + 1), fresh + 1);
}

// Random incremental sequences: clauses with variables that appear late,
// assumptions each round, every answer checked by brute force.
TEST(Ipasir, RandomIncrementalSequencesAgreeWithBruteForce) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int nbVars = 3 + static_cast<int>(rng() % 8);
        Ipasir s;
        Clauses f;
        int named = 2;  // variables appear gradually
        for (int step = 0; step < 8; ++step) {
            named = std::min(nbVars, named + static_cast<int>(rng() % 3));
            const int nbNew = 1 + static_cast<int>(rng() % 6);
            for (int k = 0; k < nbNew; ++k) {
                std::vector<int> c;
                const int len = 1 + static_cast<int>(rng() % 3);
                for (int i = 0; i < len; ++i) {
                    const int v = 1 + static_cast<int>(rng() % named);
                    c.push_back(rng() % 2 ? v : -v);
                }
                // Mostly long clauses: units would settle everything at once.
                if (len == 1 && rng() % 3 != 0) c.push_back(1 + static_cast<int>(rng() % named));
                s.clause(c);
                f.push_back(c);
            }
            std::vector<int> assumed;
            const int nbAssumed = static_cast<int>(rng() % 4);
            for (int i = 0; i < nbAssumed; ++i) {
                const int v = 1 + static_cast<int>(rng() % nbVars);
                assumed.push_back(rng() % 2 ? v : -v);
            }
            const int answer = s.solve(assumed);
            checkAnswer(s, answer, f, assumed, nbVars);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
