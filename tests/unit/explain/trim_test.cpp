// The backward certificate check: which proofs it accepts, which input
// clauses it keeps, and, on random sets with the engine's own certificates,
// that what it keeps is unsatisfiable.
#include "explain/trim.h"

#include <gtest/gtest.h>

#include <random>

#include "brute_force_cnf.h"
#include "solver/observer.h"
#include "solver/slice.h"
#include "solver/solver.h"

namespace parvel::explain {
namespace {

using Clauses = std::vector<std::vector<int64_t>>;

// DIMACS literal to the trimmer's code.
int32_t code(int64_t lit) { return static_cast<int32_t>(2 * ((lit < 0 ? -lit : lit) - 1) + (lit < 0 ? 1 : 0)); }

// Order and repeats are carried over, which the rows with a repeated literal and a tautology
// depend on. For example 3 becomes 4 and -3 becomes 5, so the two signs of a variable differ only
// in the lowest bit.
std::vector<int32_t> codes(const std::vector<int64_t>& c) {
    std::vector<int32_t> out;
    for (int64_t lit : c) out.push_back(code(lit));
    return out;
}

struct Outcome {
    bool valid;
    // One entry per input clause, in input order. It is filled for rejected proofs too, but the
    // tests compare it for accepted ones only.
    std::vector<bool> used;
};

// Lemmas are added in proof order, since each is checked against those before it. The closing
// empty clause of a proof is not passed in.
Outcome trim(int32_t nbVars, const Clauses& input, const Clauses& lemmas) {
    ProofTrimmer t(nbVars);
    for (const auto& c : input) t.addInput(codes(c));
    for (const auto& c : lemmas) t.addLemma(codes(c));
    // The check has to run before used() is asked, because it decides which clauses are kept.
    Outcome out{t.verify(), {}};
    for (size_t i = 0; i < input.size(); ++i) out.used.push_back(t.used(i));
    return out;
}

TEST(ExplainTrim, Verdicts) {
    // x1 and x2 over the four clauses of two variables, behind two
    // clauses that no proof needs.
    const Clauses square = {{3, 4}, {1, 2}, {1, -2}, {-1, 2}, {-1, -2}, {-3, 5, 5}};
    // For the lemma {1}, assume -1: {1, 2} forces 2 and {1, -2} fails. With 1 in place, {-1, 2}
    // forces 2 and {-1, -2} fails. That takes all four clauses of the square and neither the first
    // nor the last.
    const std::vector<bool> onlySquare = {false, true, true, true, true, false};
    // {1} follows by propagation once {1, 5} is known, and {1, 5} from
    // the input; with {1} the input propagates to a conflict.
    const Clauses chain = {{1, 5, 2}, {1, 5, -2}, {-5, 1, 3}, {-5, 1, -3}, {-1, 4}, {-1, -4}};
    struct Case {
        const char* name;
        int32_t nbVars;
        Clauses input;
        Clauses lemmas;
        bool valid;
        std::vector<bool> used;  // checked when valid
    };
    // In the row where {1} comes before {1, 5}, assuming -1 leaves two open literals in each of
    // the first four chain clauses and satisfies the last two, so nothing propagates and the proof
    // is rejected. In the row of unit clauses, 1 forces 3 against {-3}, and {2} has no part in it.
    const std::vector<Case> cases = {
        {"a lemma then the empty clause", 5, square, {{1}}, true, onlySquare},
        {"no lemma: propagation alone does not refute the square", 5, square, {}, false, {}},
        {"a needed lemma that does not follow", 4, {{1, 2}, {-1, 2}, {-1, -2}, {3, 4}}, {{1}}, false, {}},
        {"an unneeded lemma that does not follow costs nothing", 5, square, {{-5}, {1}}, true, onlySquare},
        {"resolution beyond propagation, through a lemma",
         3,
         {{1, 2}, {-1, 2}, {-2, 3}, {-3, -2}},
         {{-3}},
         true,
         {true, true, true, true}},
        {"a lemma checked against the lemmas before it", 5, chain, {{1, 5}, {1}}, true, std::vector<bool>(6, true)},
        {"a lemma may not use the lemmas after it", 5, chain, {{1}, {1, 5}}, false, {}},
        {"unit clauses are kept only when needed", 3, {{1}, {2}, {-1, 3}, {-3}}, {}, true, {true, false, true, true}},
        {"a repeated literal counts once", 2, {{1, 1, 2}, {-2, -2}, {-1}}, {}, true, {true, true, true}},
        {"a tautology is never needed", 2, {{1, -1}, {2}, {-2}}, {}, true, {false, true, true}},
        {"an empty input clause alone", 2, {{1, 2}, {}, {-1}}, {}, true, {false, true, false}},
        {"lemmas down to a unit chain",
         3,
         {{1, 2, 3}, {1, 2, -3}, {1, -2, 3}, {1, -2, -3}, {-1, 2}, {-1, -2}},
         {{1, 2}, {1}},
         true,
         {true, true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        const Outcome got = trim(c.nbVars, c.input, c.lemmas);
        EXPECT_EQ(got.valid, c.valid) << c.name;
        // Testing got.valid as well keeps a wrongly rejected proof to one reported failure, the
        // verdict above.
        if (c.valid && got.valid) {
            EXPECT_EQ(got.used, c.used) << c.name;
        }
    }
}

// Copies each reported clause into DIMACS integers. A span owns nothing, so the literals have to
// be copied before the callback returns.
class Collect final : public solver::ProofObserver {
public:
    bool lemma(std::span<const solver::Lit> lits) override {
        std::vector<int64_t> c;
        for (const solver::Lit l : lits) c.push_back(l.Int());
        lemmas.push_back(c);
        return true;
    }
    Clauses lemmas;
};

// The engine's certificates of random unsatisfiable sets: accepted, and
// the input clauses kept are unsatisfiable on their own.
TEST(ExplainTrim, EngineCertificatesKeepAnUnsatisfiableSubset) {
    // A fixed seed, used with plain remainders and not a library distribution, gives the same sets
    // on each run.
    std::mt19937 rng(91);
    int tried = 0;
    while (tried < 200) {
        // Gives 4 to 12 variables, hence 20 to 60 clauses. At five clauses per variable most
        // random sets of this kind are unsatisfiable. Variables are drawn independently, so
        // repeated literals and tautologies do occur.
        const int nbVars = 4 + static_cast<int>(rng() % 9);
        Clauses cs;
        for (int i = 0; i < nbVars * 5; ++i) {
            std::vector<int64_t> c;
            for (int k = 0; k < 3; ++k) {
                const int64_t v = 1 + static_cast<int64_t>(rng() % static_cast<unsigned>(nbVars));
                c.push_back(rng() % 2 ? v : -v);
            }
            cs.push_back(c);
        }
        solver::Problem sp = solver::ParseSlice(cs);
        // Sets refuted here or in New() are skipped: the observer is attached later and would see
        // no lemma of theirs.
        if (sp.status == solver::Unsat) continue;
        auto s = solver::Solver::New(sp);
        if (s->status() == solver::Unsat) continue;
        Collect proof;
        s->setProofObserver(&proof);
        if (s->Solve() != solver::Unsat) continue;
        // Counts only sets refuted by Solve(), so 200 certificates are checked however many sets
        // are skipped.
        ++tried;
        // The certificate has to end with the empty clause. It is taken off because trim expects
        // the lemmas without it.
        ASSERT_FALSE(proof.lemmas.empty());
        ASSERT_TRUE(proof.lemmas.back().empty());
        proof.lemmas.pop_back();
        const Outcome got = trim(nbVars, cs, proof.lemmas);
        ASSERT_TRUE(got.valid);
        Clauses kept;
        for (size_t i = 0; i < cs.size(); ++i) {
            if (got.used[i]) kept.push_back(cs[i]);
        }
        // With at most 12 variables there are at most 4096 assignments to consider.
        ASSERT_FALSE(bruteforce::satisfiable(nbVars, kept)) << "round " << tried;
    }
}

}  // namespace
}  // namespace parvel::explain
