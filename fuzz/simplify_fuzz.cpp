// Differential fuzz target for the root simplifications: the selective
// passes of Problem against plain repeated passes, on problems decoded from
// the bytes. Any difference in status, units, model, or the order of the
// remaining constraints and their literals aborts.
//
// Decoding: byte 0 picks the long-clause threshold and the kind of problem
// (plain clauses or PB constraints); then each byte is a literal (low bit
// the sign, the rest the variable) and a 0xFF byte ends a constraint. For
// PB constraints the byte after the end marker is the degree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "solver/problem.h"

namespace {

using namespace parvel::solver;

constexpr int nbVars = 40;

std::string describe(const Problem& pb) {
    std::string s = String(pb.status) + "|" + pb.model.String() + "|";
    for (const Lit l : pb.Units) s += std::to_string(l.code()) + " ";
    s += "|" + std::to_string(pb.Clauses.size()) + "|";
    if (pb.status == Unsat) return s;
    for (const auto& c : pb.Clauses) {
        for (int j = 0; j < c->Len(); ++j)
            s += std::to_string(c->Weight(j)) + "*" + std::to_string(c->Get(j).code()) + " ";
        s += ">=" + std::to_string(c->Cardinality()) + ";";
    }
    return s;
}

struct Row {
    std::vector<Lit> lits;
    std::vector<int64_t> weights;
    int64_t card = 1;
};

Problem build(const std::vector<Row>& rows, bool pb, const std::vector<Lit>& units) {
    Problem p;
    p.NbVars = nbVars;
    p.model = Model(nbVars, 0);
    for (const Lit u : units) p.addUnit(u);
    for (const auto& r : rows) {
        p.Clauses.push_back(pb ? Clause::NewPBClause(r.lits, r.weights, r.card) : Clause::NewClause(r.lits));
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool pb = data[0] & 1;
    simplifyLongClause = 2 + ((data[0] >> 1) & 7);
    std::vector<Row> rows;
    std::vector<Lit> units;
    Row cur;
    for (size_t i = 1; i < size; ++i) {
        const uint8_t b = data[i];
        if (b == 0xFF) {
            if (pb) {
                if (cur.lits.empty()) continue;
                int64_t sum = 0;
                for (const int64_t w : cur.weights) sum += w;
                const uint8_t d = i + 1 < size ? data[++i] : 0;
                cur.card = 1 + d % (sum + 1);  // up to one more than reachable
            }
            rows.push_back(cur);
            cur = Row();
            continue;
        }
        const Lit l = Var((b >> 1) % nbVars).SignedLit(b & 1);
        if (b >= 0xF0 && units.size() < 4) {  // a few units recorded beforehand
            units.push_back(l);
            continue;
        }
        cur.lits.push_back(l);
        cur.weights.push_back(pb ? 1 + (b >> 6) : 1);
    }
    Problem fast = build(rows, pb, units);
    Problem slow = build(rows, pb, units);
    if (fast.status == Unsat) return 0;  // the units contradict each other
    if (pb) {
        fast.simplifyPB();
        slow.simplifyPBPasses();
    } else {
        fast.simplify2();
        slow.simplify2Passes();
    }
    if (describe(fast) != describe(slow)) std::abort();
    return 0;
}
