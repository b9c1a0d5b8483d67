// Fuzz target for the clause-set reader of MUS extraction: any bytes give a
// clause set or an error, never a crash, a hang or undefined behaviour.
// A clause set read back from its own DIMACS text is the same set, and on
// small sets the propagation behind the certificate check agrees with
// plain repeated passes over the clauses (the test support's loop).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "explain/check.h"
#include "explain/parser.h"
#include "platform/input.h"
#include "reference_propagation.h"
#include "solver/types.h"

namespace {

using parvel::explain::Problem;
using parvel::explain::Units;

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    parvel::Input in(text);
    auto r = parvel::explain::ParseCNF(in);
    if (!r.ok()) {
        check(!r.error().message.empty());
        return 0;
    }
    Problem& pb = *r;
    check(pb.nbClauses == static_cast<int64_t>(pb.Clauses.size()));
    check(pb.NbVars >= 0 && pb.NbVars <= parvel::solver::maxNbVars);
    for (const auto& c : pb.Clauses) {
        for (int64_t lit : c) check(lit != 0 && lit >= -parvel::solver::maxNbVars && lit <= parvel::solver::maxNbVars);
        if (c.size() == 1) {
            const int64_t v = c[0] < 0 ? -c[0] : c[0];
            check(v <= pb.NbVars && pb.units.count(v) == 1);
        }
    }

    const std::string cnf = pb.CNF();
    parvel::Input again(cnf);
    auto back = parvel::explain::ParseCNF(again);
    check(back.ok());
    check(back->Clauses == pb.Clauses && back->NbVars == pb.NbVars && back->units == pb.units);

    if (pb.Clauses.size() <= 200) {
        Units units = pb.units;
        std::vector<bool> tags(pb.Clauses.size(), false);
        const bool expect = parvel::explain::reference::unsat(pb.Clauses, pb.Clauses.size(), units, tags);
        pb.tagged.assign(pb.Clauses.size(), false);
        check(pb.unsat() == expect);
        check(pb.tagged == tags);
        check(pb.units == units);
    }
    return 0;
}
