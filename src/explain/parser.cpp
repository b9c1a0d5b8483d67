#include "explain/parser.h"

#include <algorithm>
#include <string>

#include "explain/numbering.h"
#include "platform/quote.h"
#include "platform/text.h"
#include "solver/types.h"

namespace parvel::explain {

namespace {

// %v of a list of fields: "[1 x 0]".
std::string fieldList(const std::vector<std::string_view>& fields) {
    std::string out = "[";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ' ';
        out += fields[i];
    }
    out += ']';
    return out;
}

// Room reserved for the clause list from a header: the count is only what
// the file claims, so it never decides more than a small allocation.
constexpr int64_t maxReserve = 4096;

}  // namespace

Expected<std::vector<int64_t>> parseClause(const std::vector<std::string_view>& fields) {
    std::vector<int64_t> clause;
    clause.reserve(fields.size());
    for (std::string_view f : fields) {
        auto n = parseInt64(f);
        if (!n.ok()) return wrap("could not parse clause " + fieldList(fields), n.error());
        const int64_t lit = *n;
        if (lit == 0) continue;
        // Literal codes hold variables up to 2^30-1; anything beyond would
        // wrap around in the solver.
        if (lit > solver::maxNbVars || lit < -solver::maxNbVars) {
            return Error("could not parse clause " + fieldList(fields) + ": literal " + std::to_string(lit) +
                         " is beyond the largest variable " + std::to_string(solver::maxNbVars));
        }
        clause.push_back(lit);
    }
    return clause;
}

Expected<void> Problem::parseHeader(const std::vector<std::string_view>& fields) {
    if (fields.size() != 4) return Error("expected 4 fields, got " + std::to_string(fields.size()));
    // A header after clauses would start the clause set afresh and lose them.
    if (!Clauses.empty()) {
        return Error("header comes after " + std::to_string(Clauses.size()) +
                     (Clauses.size() == 1 ? " clause" : " clauses"));
    }
    auto nbVars = parseInt64(fields[2]);
    if (!nbVars.ok()) return wrap("invalid number of vars " + quote(fields[2]), nbVars.error());
    if (*nbVars < 0) return Error("negative number of vars " + std::to_string(*nbVars));
    if (*nbVars > solver::maxNbVars) {
        return Error("number of vars " + std::to_string(*nbVars) + " is beyond the largest variable " +
                     std::to_string(solver::maxNbVars));
    }
    NbVars = *nbVars;
    units.clear();
    auto nb = parseInt64(fields[3]);
    if (!nb.ok()) return wrap("invalid number of clauses " + std::string(fields[3]), nb.error());
    if (*nb < 0) return Error("negative number of clauses " + std::to_string(*nb));
    nbClauses = *nb;
    Clauses.clear();
    Clauses.shrink_to_fit();
    Clauses.reserve(static_cast<size_t>(std::min(nbClauses, maxReserve)));
    return {};
}

Expected<void> Problem::parseClause(const std::vector<std::string_view>& fields) {
    auto clause = explain::parseClause(fields);
    if (!clause.ok()) return clause.error();
    Clauses.push_back(std::move(*clause));
    const auto& c = Clauses.back();
    if (c.size() == 1) {
        const int64_t lit = c[0];
        if (varOf(lit) > NbVars) {
            return Error("found lit " + std::to_string(lit) + " but problem was supposed to hold only " +
                         std::to_string(NbVars) + " vars");
        }
        units[varOf(lit)] = lit > 0 ? 1 : -1;
    }
    return {};
}

Expected<Problem> ParseCNF(Input& in) {
    Problem pb;
    LineReader reader(in);
    std::string line;
    while (reader.next(line)) {
        const auto fields = splitFields(line);
        if (fields.empty() || fields[0] == "c") continue;
        if (fields[0] == "p") {
            auto r = pb.parseHeader(fields);
            if (!r.ok()) return wrap("could not parse header " + quote(line), r.error());
            continue;
        }
        auto r = pb.parseClause(fields);
        if (!r.ok()) return wrap("could not parse clause " + quote(line), r.error());
    }
    if (reader.failed()) return wrap("could not parse problem", reader.error());
    // The clause set is what the file holds: a header that promises more or
    // fewer clause lines than follow does not change that, and everything
    // downstream relies on the count matching the list.
    pb.nbClauses = static_cast<int64_t>(pb.Clauses.size());
    return pb;
}

}  // namespace parvel::explain
