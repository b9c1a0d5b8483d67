// Reading WCNF text and relaxing it.
//
// The reader works line by line. A line starting with "p" is a header, one
// starting with "c" a comment, an empty or blank line is skipped, and any
// other line is a clause. A header starts the clause list afresh, so clause
// lines before it are forgotten; without any header the file is read in the
// header-less layout. Relaxation variables are numbered only at the end of
// the input, once the largest variable of the file is known.
#include "maxsat/parser.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/quote.h"
#include "platform/text.h"
#include "solver/parser.h"
#include "solver/types.h"

namespace parvel::maxsat {
namespace {

using solver::maxNbVars;

// The header's clause count only reserves room; a huge count in a small
// file must not reserve gigabytes up front.
constexpr int64_t maxReserve = int64_t{1} << 16;

Error clauseError(const std::string& what, std::string_view line) {
    return Error(what + " in WCNF clause " + quote(line));
}

// True when the line holds nothing but white space.
bool blank(std::string_view line) {
    const auto b = static_cast<unsigned char>(line[0]);
    // Every white-space character starts with one of these bytes.
    if (b != ' ' && (b < '\t' || b > '\r') && b != 0xC2 && b != 0xE1 && b != 0xE2 && b != 0xE3) {
        return false;
    }
    return splitFields(line).empty();
}

struct Header {
    int64_t nbVars = 0;
    int64_t nbClauses = 0;
    bool hasTop = false;
    int64_t topWeight = 0;
};

Expected<Header> parseHeader(std::string_view line) {
    const auto fields = splitFields(line);
    if (fields.size() < 4 || fields[1] != "wcnf") {
        return Error("invalid syntax " + quote(line) + " in WCNF file");
    }
    Header h;
    auto nbVars = parseInt64(fields[2]);
    if (!nbVars) return Error("nbvars not an int: " + quote(fields[2]));
    if (*nbVars < 0 || *nbVars > maxNbVars) {
        return Error("nbvars must be between 0 and " + std::to_string(maxNbVars) + ": " + quote(fields[2]));
    }
    h.nbVars = *nbVars;
    auto nbClauses = parseInt64(fields[3]);
    if (!nbClauses) return Error("nbClauses not an int: " + quote(fields[3]));
    if (*nbClauses < 0) return Error("nbClauses must not be negative: " + quote(fields[3]));
    h.nbClauses = *nbClauses;
    // Only a header of exactly five fields carries a top weight.
    if (fields.size() == 5) {
        auto top = parseInt64(fields[4]);
        if (!top) return Error("top weight not an int: " + quote(fields[4]));
        if (*top < 0) return Error("top weight must not be negative: " + quote(fields[4]));
        h.hasTop = true;
        h.topWeight = *top;
    }
    return h;
}

}  // namespace

Expected<WCNFClause> parseWCNFClause(std::string_view line, int64_t topWeight, bool headerless) {
    const auto fields = splitFields(line);
    if (fields.empty()) return clauseError("no weight", line);

    // Every field must be an integer before anything else is looked at.
    const bool hardMark = headerless && fields[0] == "h";
    std::vector<int64_t> values(fields.size());
    for (size_t j = hardMark ? 1 : 0; j < fields.size(); ++j) {
        auto v = parseInt64(fields[j]);
        if (!v) return clauseError("Invalid integer " + quote(fields[j]), line);
        values[j] = *v;
    }

    WCNFClause c;
    if (hardMark) {
        c.hard = true;
    } else {
        c.weight = values[0];
        if (c.weight < 0) return clauseError("negative weight " + std::to_string(c.weight), line);
        c.hard = topWeight != 0 && c.weight >= topWeight;
    }
    // The header-less layout demands the terminating 0; the classic one
    // takes the last field for it whatever it holds.
    if (fields.size() < 2 || (headerless && values.back() != 0)) {
        return clauseError("missing terminating 0", line);
    }
    c.lits.reserve(fields.size() - 2);
    for (size_t j = 1; j + 1 < fields.size(); ++j) {
        const int64_t v = values[j];
        if (v == 0) return clauseError("literal 0 before the end", line);
        if (v > maxNbVars || v < -maxNbVars) {
            return clauseError("literal " + std::to_string(v) + " out of range", line);
        }
        c.lits.push_back(v);
    }
    return c;
}

Expected<Relaxed> readWCNF(Input& in) {
    LineReader reader(in);
    std::string line;
    Relaxed out;
    // Index in out.clauses of each soft clause, and its weight.
    std::vector<size_t> soft;
    std::vector<int64_t> softWeights;
    bool headerSeen = false;
    int64_t headerVars = 0;
    int64_t topWeight = 0;
    int64_t maxVar = 0;

    while (reader.next(line)) {
        if (line.empty()) continue;
        if (line[0] == 'p') {
            auto h = parseHeader(line);
            if (!h) return h.error();
            headerSeen = true;
            headerVars = h->nbVars;
            if (h->hasTop) topWeight = h->topWeight;
            out.clauses.clear();
            out.clauses.reserve(static_cast<size_t>(std::min(h->nbClauses, maxReserve)));
            soft.clear();
            softWeights.clear();
            maxVar = 0;
            continue;
        }
        if (line[0] == 'c' || blank(line)) continue;

        auto c = parseWCNFClause(line, topWeight, !headerSeen);
        if (!c) return c.error();
        for (const int64_t v : c->lits) maxVar = std::max(maxVar, v < 0 ? -v : v);
        if (!c->hard) {
            // A weight of 0 costs nothing whether the clause holds or not.
            if (c->weight == 0) continue;
            c->lits.push_back(0);  // the relaxation variable, numbered at the end
            soft.push_back(out.clauses.size());
            softWeights.push_back(c->weight);
        }
        out.clauses.push_back(std::move(c->lits));
    }
    if (reader.failed()) return wrap("could not parse WCNF", reader.error());

    // The objective's sum of weights must fit, or the bounds the
    // optimisation derives from it would wrap.
    int64_t sum = 0;
    for (const int64_t w : softWeights) {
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
    for (const size_t i : soft) {
        const auto& c = out.clauses[i];
        if (c.size() == 2) unitSigns[c[0] < 0 ? -c[0] : c[0]] |= c[0] < 0 ? 2 : 1;
    }
    auto isDirect = [&](const std::vector<int64_t>& c) {
        return c.size() == 2 && unitSigns[c[0] < 0 ? -c[0] : c[0]] != 3;
    };
    int64_t nbRelax = 0;
    for (const size_t i : soft) nbRelax += isDirect(out.clauses[i]) ? 0 : 1;
    if (nbRelax > maxNbVars - maxVar) {
        return Error("too many variables: " + std::to_string(maxVar) + " in the file and " +
                     std::to_string(nbRelax) + " soft clauses to relax, at most " + std::to_string(maxNbVars));
    }

    // Each relaxed clause C + r is followed by the implications r -> ~l for
    // the literals l of C, so r is true exactly when C is false. Every
    // model's cost is then the weight of the soft clauses it falsifies, and
    // the search cannot pay for a clause that already holds.
    std::unordered_map<int64_t, size_t> direct;  // cost literal -> its index in costLits
    std::vector<std::vector<int64_t>> clauses;
    clauses.reserve(out.clauses.size());
    std::vector<std::vector<int64_t>> implications;
    int64_t nextRelax = maxVar;
    size_t k = 0;
    for (size_t i = 0; i < out.clauses.size(); ++i) {
        auto& c = out.clauses[i];
        if (k == soft.size() || soft[k] != i) {
            clauses.push_back(std::move(c));
            continue;
        }
        const int64_t w = softWeights[k++];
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
        c.back() = r;
        out.costLits.push_back(r);
        out.weights.push_back(w);
        for (size_t j = 0; j + 1 < c.size(); ++j) implications.push_back({-r, -c[j]});
        clauses.push_back(std::move(c));
        for (auto& imp : implications) clauses.push_back(std::move(imp));
        implications.clear();
    }
    out.clauses = std::move(clauses);

    out.firstRelax = maxVar;
    out.nbVars = std::max(headerVars, maxVar);
    return out;
}

Expected<std::unique_ptr<Solver>> ParseWCNF(Input& in) {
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
    pb.SetCostFunc(std::move(costLits), std::move(relaxed->weights));
    auto engine = solver::Solver::New(pb);
    return std::make_unique<Solver>(std::move(engine), relaxed->firstRelax, relaxed->nbVars);
}

}  // namespace parvel::maxsat
