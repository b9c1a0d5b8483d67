// Fuzz target for the WCNF reader: any bytes give a relaxed problem or an
// error, never a crash, a hang or undefined behaviour; every relaxed problem
// keeps the numbering the MaxSAT solver relies on, and the solver is built
// over it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "maxsat/parser.h"
#include "platform/input.h"
#include "solver/types.h"

namespace {

// Building the engine costs memory per variable up to the largest one, so
// a few bytes such as "h 999999999 0" would turn a run into an
// out-of-memory report. Such problems are only read, not built.
constexpr int64_t largestBuiltVar = 100000;

void check(bool ok) {
    if (!ok) std::abort();
}

// Returns the number of variables of the relaxed problem.
int64_t checkRelaxed(const parvel::maxsat::Relaxed& r) {
    const int64_t nbSoft = static_cast<int64_t>(r.relaxVars.size());
    check(r.weights.size() == r.relaxVars.size());
    check(r.firstRelax >= 0 && r.nbVars >= r.firstRelax && r.nbVars <= parvel::solver::maxNbVars);
    check(r.firstRelax + nbSoft <= parvel::solver::maxNbVars);
    int64_t sum = 0;
    for (size_t i = 0; i < r.relaxVars.size(); ++i) {
        check(r.relaxVars[i] == r.firstRelax + 1 + static_cast<int64_t>(i));
        check(r.weights[i] > 0);
        check(!__builtin_add_overflow(sum, r.weights[i], &sum));
    }
    size_t nextSoft = 0;
    for (const auto& c : r.clauses) {
        for (size_t j = 0; j < c.size(); ++j) {
            const int64_t v = c[j] < 0 ? -c[j] : c[j];
            check(v != 0);
            if (v > r.firstRelax) {
                // Only the last place of a soft clause holds a relaxation
                // variable, and they come in soft clause order.
                check(j + 1 == c.size() && nextSoft < r.relaxVars.size() && c[j] == r.relaxVars[nextSoft]);
                ++nextSoft;
            }
        }
    }
    check(nextSoft == r.relaxVars.size());
    return r.firstRelax + nbSoft;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    parvel::Input in(text);
    auto relaxed = parvel::maxsat::readWCNF(in);
    if (!relaxed.ok()) {
        check(!relaxed.error().message.empty());
        return 0;
    }
    if (checkRelaxed(*relaxed) > largestBuiltVar) return 0;
    parvel::Input again(text);
    auto s = parvel::maxsat::ParseWCNF(again);
    check(s.ok());
    check((*s)->FirstRelax() == relaxed->firstRelax && (*s)->NbVars() == relaxed->nbVars);
    return 0;
}
