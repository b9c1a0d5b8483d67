// Fuzz target for the WCNF reader: any bytes give a relaxed problem or an
// error, never a crash, a hang or undefined behaviour; every relaxed problem
// keeps the numbering the MaxSAT solver relies on, the solver is built over
// it, and small problems are solved and checked against brute force.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "maxsat/relaxation.h"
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

int64_t magnitude(int64_t l) { return l < 0 ? -l : l; }

// Returns the number of variables of the relaxed problem.
int64_t checkRelaxed(const parvel::maxsat::Relaxed& r) {
    check(r.weights.size() == r.costLits.size());
    check(r.firstRelax >= 0 && r.nbVars >= r.firstRelax && r.nbVars <= parvel::solver::maxNbVars);
    // Relaxation variables come in order above the file's variables; the
    // other cost literals are file literals, each at most once.
    int64_t nbRelax = 0;
    int64_t sum = 0;
    std::vector<int64_t> direct;
    for (size_t i = 0; i < r.costLits.size(); ++i) {
        const int64_t l = r.costLits[i];
        check(l != 0);
        if (l > r.firstRelax) {
            check(l == r.firstRelax + 1 + nbRelax);
            ++nbRelax;
        } else {
            check(magnitude(l) <= r.firstRelax);
            direct.push_back(l);
        }
        check(r.weights[i] > 0);
        check(!__builtin_add_overflow(sum, r.weights[i], &sum));
    }
    std::sort(direct.begin(), direct.end());
    check(std::adjacent_find(direct.begin(), direct.end()) == direct.end());
    check(r.firstRelax + nbRelax <= parvel::solver::maxNbVars);
    // A relaxation variable r appears only at the end of its relaxed
    // clause C + r, in soft clause order, and in the clauses {-r, -l} that
    // follow it, one for each literal l of C.
    int64_t nextRelax = r.firstRelax + 1;
    for (size_t i = 0; i < r.clauses.size(); ++i) {
        const auto& c = r.clauses[i];
        for (size_t j = 0; j + 1 < c.size(); ++j) check(c[j] != 0 && magnitude(c[j]) <= r.firstRelax);
        if (c.empty()) continue;
        check(c.back() != 0);
        if (magnitude(c.back()) <= r.firstRelax) continue;
        check(c.back() == nextRelax);
        ++nextRelax;
        for (size_t j = 0; j + 1 < c.size(); ++j) {
            check(i + 1 < r.clauses.size());
            const auto& imp = r.clauses[++i];
            check(imp.size() == 2 && imp[0] == -c.back() && imp[1] == -c[j]);
        }
    }
    check(nextRelax == r.firstRelax + 1 + nbRelax);
    return r.firstRelax + nbRelax;
}

// Small problems are solved and the answer is compared with brute force
// over the file's variables: the optimum, and the model's cost and hard
// clauses.
constexpr int64_t largestSolvedVar = 10;
constexpr size_t mostSolvedClauses = 40;

bool holds(const std::vector<int64_t>& lits, size_t n, const std::vector<bool>& model) {
    for (size_t j = 0; j < n; ++j) {
        if (model[static_cast<size_t>(magnitude(lits[j]) - 1)] == (lits[j] > 0)) return true;
    }
    return false;
}

// Cost of `model` (over the file's variables) under the relaxed problem,
// each relaxation variable taken as small as its clause allows; -1 when a
// hard clause fails.
int64_t cost(const parvel::maxsat::Relaxed& r, const std::vector<bool>& model) {
    int64_t total = 0;
    std::vector<int64_t> relaxWeight;
    for (size_t i = 0; i < r.costLits.size(); ++i) {
        const int64_t l = r.costLits[i];
        if (l > r.firstRelax) {
            relaxWeight.push_back(r.weights[i]);
        } else if (model[static_cast<size_t>(magnitude(l) - 1)] == (l > 0)) {
            total += r.weights[i];
        }
    }
    size_t k = 0;
    for (const auto& c : r.clauses) {
        // The implications {-r, -l} only pin r to the value counted here.
        if (!c.empty() && c[0] < -r.firstRelax) continue;
        const bool relaxed = !c.empty() && c.back() > r.firstRelax;
        if (relaxed) {
            if (!holds(c, c.size() - 1, model)) total += relaxWeight[k];
            ++k;
        } else if (!holds(c, c.size(), model)) {
            return -1;
        }
    }
    return total;
}

void checkSolved(const parvel::maxsat::Relaxed& r, parvel::maxsat::Solver& s) {
    const auto n = static_cast<size_t>(r.firstRelax);
    int64_t best = -1;
    std::vector<bool> model(n);
    for (uint64_t bits = 0; bits < (uint64_t{1} << n); ++bits) {
        for (size_t v = 0; v < n; ++v) model[v] = (bits >> v) & 1;
        const int64_t c = cost(r, model);
        if (c >= 0 && (best < 0 || c < best)) best = c;
    }
    const auto res = s.Optimal(nullptr, nullptr);
    if (best < 0) {
        check(res.status == parvel::solver::Unsat);
        return;
    }
    check(res.status == parvel::solver::Sat);
    check(res.Model.size() == static_cast<size_t>(r.nbVars));
    check(res.Weight == best);
    std::vector<bool> file(res.Model.begin(), res.Model.begin() + static_cast<std::ptrdiff_t>(n));
    check(cost(r, file) == best);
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
    if (relaxed->firstRelax <= largestSolvedVar && relaxed->nbVars <= largestBuiltVar &&
        relaxed->clauses.size() <= mostSolvedClauses) {
        checkSolved(*relaxed, **s);
    }
    return 0;
}
