// Relaxing weighted clauses and building the MaxSAT solver.
//
// Relaxation variables are numbered only once the whole file is read, when
// the largest variable of the file is known.
#include "maxsat/relaxation.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "solver/slice.h"
#include "solver/types.h"

namespace parvel::maxsat {

using solver::maxNbVars;

Expected<Relaxed> relax(WCNF read) {
    Relaxed out;
    const int64_t maxVar = read.maxVar;

    // The objective's sum of weights must fit, or the bounds the
    // optimisation derives from it would wrap.
    int64_t sum = 0;
    for (const int64_t w : read.softWeights) {
        if (w > std::numeric_limits<int64_t>::max() - sum) {
            return Error("sum of soft clause weights does not fit in 64 bits");
        }
        sum += w;
    }

    // A soft unit clause l costs its weight exactly when ~l is true, so ~l
    // itself serves as the cost literal: no relaxation variable, no clause,
    // and the search's bias toward cheap models then acts on l's variable.
    // Units on the same literal add up. A variable with soft units of both
    // signs keeps relaxation variables, since a cost function over both x
    // and ~x would need a constant term.
    std::unordered_map<int64_t, uint8_t> unitSigns;
    for (const size_t i : read.soft) {
        const auto& c = read.clauses[i];
        if (c.size() == 1) unitSigns[c[0] < 0 ? -c[0] : c[0]] |= c[0] < 0 ? 2 : 1;
    }
    auto isDirect = [&](const std::vector<int64_t>& c) {
        return c.size() == 1 && unitSigns[c[0] < 0 ? -c[0] : c[0]] != 3;
    };
    int64_t nbRelax = 0;
    for (const size_t i : read.soft) nbRelax += isDirect(read.clauses[i]) ? 0 : 1;
    if (nbRelax > maxNbVars - maxVar) {
        return Error("too many variables: " + std::to_string(maxVar) + " in the file and " + std::to_string(nbRelax) +
                     " soft clauses to relax, at most " + std::to_string(maxNbVars));
    }

    // Each relaxed clause C + r is followed by the implications r -> ~l for
    // the literals l of C, so r is true exactly when C is false. Every
    // model's cost is then the weight of the soft clauses it falsifies, and
    // the search cannot pay for a clause that already holds.
    std::unordered_map<int64_t, size_t> direct;  // cost literal -> its index in costLits
    out.clauses.reserve(read.clauses.size());
    std::vector<std::vector<int64_t>> implications;
    int64_t nextRelax = maxVar;
    size_t k = 0;
    for (size_t i = 0; i < read.clauses.size(); ++i) {
        auto& c = read.clauses[i];
        if (k == read.soft.size() || read.soft[k] != i) {
            out.clauses.push_back(std::move(c));
            continue;
        }
        const int64_t w = read.softWeights[k++];
        if (isDirect(c)) {
            const auto [it, fresh] = direct.try_emplace(-c[0], out.costLits.size());
            if (fresh) {
                out.costLits.push_back(-c[0]);
                out.weights.push_back(w);
            } else {
                out.weights[it->second] += w;  // no overflow: the total fits
            }
            continue;
        }
        const int64_t r = ++nextRelax;
        for (const int64_t l : c) implications.push_back({-r, -l});
        c.push_back(r);
        out.costLits.push_back(r);
        out.weights.push_back(w);
        out.clauses.push_back(std::move(c));
        for (auto& imp : implications) out.clauses.push_back(std::move(imp));
        implications.clear();
    }

    out.firstRelax = maxVar;
    out.nbVars = std::max(read.headerVars, maxVar);
    return out;
}

Expected<Relaxed> readWCNF(Input& in) {
    auto read = readWCNFClauses(in);
    if (!read) return read.error();
    return relax(std::move(*read));
}

Expected<std::unique_ptr<Solver>> ParseWCNF(Input& in, const Options& options) {
    auto relaxed = readWCNF(in);
    if (!relaxed) return relaxed.error();
    solver::Problem pb = solver::ParseSlice(relaxed->clauses);
    relaxed->clauses = {};
    // The problem knows only the variables its clauses use; a cost literal
    // taken from a soft unit clause may name one that no clause does.
    int64_t costVars = 0;
    for (const int64_t l : relaxed->costLits) costVars = std::max(costVars, l < 0 ? -l : l);
    if (pb.NbVars < costVars) {
        pb.NbVars = costVars;
        if (pb.status != solver::Unsat) pb.model.resize(static_cast<size_t>(costVars), 0);
    }
    std::vector<solver::Lit> costLits;
    costLits.reserve(relaxed->costLits.size());
    for (const int64_t l : relaxed->costLits) costLits.push_back(solver::IntToLit(static_cast<int32_t>(l)));
    Objective objective{costLits, relaxed->weights};
    pb.SetCostFunc(std::move(costLits), std::move(relaxed->weights));
    auto engine = solver::Solver::New(pb);
    return std::make_unique<Solver>(std::move(engine), relaxed->firstRelax, relaxed->nbVars, std::move(objective),
                                    options);
}

}  // namespace parvel::maxsat
