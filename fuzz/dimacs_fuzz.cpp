// Fuzz target for the DIMACS reader: any bytes give a simplified problem or
// an error, never a crash, a hang or undefined behaviour, and every problem
// it returns keeps the invariants the solver is built on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/dimacs.h"
#include "platform/input.h"

namespace {

using namespace parvel::solver;

// A header costs nothing, but a literal costs a model entry per variable up
// to the one it names, so "p cnf 999999999 1\n999999999 0" would make every
// run an out-of-memory report. Larger headers are refused with the reader's
// own message, which keeps that path fuzzed too.
constexpr int64_t fuzzVarLimit = 20000;

void check(bool ok) {
    if (!ok) std::abort();
}

int valueOf(const Problem& pb, Lit l) {
    const decLevel v = pb.model[static_cast<size_t>(l.Var().index())];
    if (v == 0) return 0;
    return (v > 0) == l.IsPositive() ? 1 : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    parvel::Input in(std::string_view(reinterpret_cast<const char*>(data), size));
    auto parsed = ParseCNF(in, fuzzVarLimit);
    if (!parsed) {
        check(!parsed.error().message.empty());
        return 0;
    }
    const Problem& pb = *parsed;
    check(pb.NbVars >= 0 && pb.NbVars <= pb.NbDeclared && pb.NbDeclared <= fuzzVarLimit);
    check(pb.model.size() == static_cast<size_t>(pb.NbVars));
    // Every unit is recorded in the model with its sign.
    for (const Lit u : pb.Units) {
        check(u.Var().index() < pb.NbVars);
        check(valueOf(pb, u) == 1);
    }
    // A model entry is set only by a unit.
    size_t assigned = 0;
    for (const decLevel v : pb.model) {
        check(v == 0 || v == 1 || v == -1);
        assigned += v != 0;
    }
    check(assigned <= pb.Units.size());
    if (pb.status == Unsat) return 0;
    check(pb.status == (pb.Clauses.empty() ? Sat : Indet));
    for (const auto& c : pb.Clauses) {
        check(c != nullptr && c->Len() >= 2 && !c->Learned() && !c->PseudoBoolean());
        for (const Lit l : c->lits()) {
            check(l.Var().index() >= 0 && l.Var().index() < pb.NbVars);
            check(valueOf(pb, l) == 0);
        }
    }
    return 0;
}
