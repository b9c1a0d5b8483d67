// Reading WCNF text.
//
// The reader works line by line. A line starting with "p" is a header, one
// starting with "c" a comment, an empty or blank line is skipped, and any
// other line is a clause. A header must come before every clause line (a
// second one, before any clause, replaces the first); without any header
// the file is read in the header-less layout.
#include "formats/wcnf.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/quote.h"
#include "platform/text.h"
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
    // The last field is the terminating 0; anything else there would be a
    // literal or a typo, and either way not the clause the file meant.
    if (fields.size() < 2 || values.back() != 0) {
        return clauseError("missing terminating 0", line);
    }
    c.lits.reserve(fields.size() - 1);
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

Expected<WCNF> readWCNFClauses(Input& in) {
    LineReader reader(in);
    std::string line;
    WCNF out;
    bool headerSeen = false;
    int64_t topWeight = 0;
    int64_t nbClauseLines = 0;

    while (reader.next(line)) {
        if (line.empty()) continue;
        if (line[0] == 'p') {
            auto h = parseHeader(line);
            if (!h) return h.error();
            // Clause lines before a header were read without its top weight
            // and would be forgotten by it.
            if (nbClauseLines > 0) {
                return Error("header " + quote(line) + " comes after " + std::to_string(nbClauseLines) +
                             (nbClauseLines == 1 ? " clause" : " clauses") + " in WCNF file");
            }
            headerSeen = true;
            out.headerVars = h->nbVars;
            if (h->hasTop) topWeight = h->topWeight;
            out.clauses.clear();
            out.clauses.reserve(static_cast<size_t>(std::min(h->nbClauses, maxReserve)));
            out.soft.clear();
            out.softWeights.clear();
            out.maxVar = 0;
            continue;
        }
        if (line[0] == 'c' || blank(line)) continue;

        auto c = parseWCNFClause(line, topWeight, !headerSeen);
        if (!c) return c.error();
        ++nbClauseLines;
        for (const int64_t v : c->lits) out.maxVar = std::max(out.maxVar, v < 0 ? -v : v);
        if (!c->hard) {
            // A weight of 0 costs nothing whether the clause holds or not.
            if (c->weight == 0) continue;
            out.soft.push_back(out.clauses.size());
            out.softWeights.push_back(c->weight);
        }
        out.clauses.push_back(std::move(c->lits));
    }
    if (reader.failed()) return wrap("could not parse WCNF", reader.error());
    return out;
}

}  // namespace parvel::maxsat
