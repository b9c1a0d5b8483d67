// The DIMACS CNF reader.
//
// The reader works on single bytes through the 4096-byte buffer of `Input`
// and keeps one byte of look-ahead, the current byte, that `readInt` both
// tests and advances. Only the header line is ever held as a string, and
// it is bounded, so a huge file costs no more than its clauses.
#include "formats/dimacs.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/quote.h"
#include "platform/text.h"

namespace parvel::solver {
namespace {

// White space between numbers. Deliberately only these four bytes: the
// header is split at any white space, but inside clauses a vertical tab or
// form feed is an error, as any other stray byte.
inline bool isSpace(int b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }

// Longest header line we hold (without its line feed). Real headers are a
// few dozen bytes; the bound keeps a line-feed-less multi-gigabyte file from
// being buffered whole.
constexpr size_t maxHeaderLine = 65535;

// The header's clause count only sizes the clause vector. Reserving it
// blindly would let a four-line file claim gigabytes, so the reservation is
// capped and the vector grows beyond the cap as clauses actually arrive.
constexpr int64_t maxClauseReserve = int64_t{1} << 20;

enum class IntRead { number, noNumber, failed };

// Reads one signed decimal integer starting at the current byte `b`.
// `noNumber` means the input ended before any digit (leading white space
// skipped). A number ends at white space, which is consumed into `b`, or
// at the end of input, after which `b` stays at `Input::eof` and the next
// call answers `noNumber`. Any other byte after the digits is an error, so
// "12a" fails on its letter. There is no plus sign.
IntRead readInt(int& b, Input& r, int64_t& value, Error& err) {
    while (isSpace(b)) b = r.get();
    if (b == Input::eof) return IntRead::noNumber;
    if (b == Input::failure) {
        err = wrap("could not read digit", r.error());
        return IntRead::failed;
    }
    const bool negative = b == '-';
    if (negative) {
        b = r.get();
        if (b == Input::eof) {
            err = Error("cannot read int: EOF");
            return IntRead::failed;
        }
        if (b == Input::failure) {
            err = wrap("cannot read int", r.error());
            return IntRead::failed;
        }
    }
    // The magnitude may reach 2^63 for a negative number.
    const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
    uint64_t mag = 0;
    for (;;) {
        if (b < '0' || b > '9') {
            err = Error("cannot read int: " + quoteByte(static_cast<unsigned char>(b)) + " is not a digit");
            return IntRead::failed;
        }
        const auto d = static_cast<uint64_t>(b - '0');
        if (mag > (limit - d) / 10) {
            err = Error("cannot read int: value out of range");
            return IntRead::failed;
        }
        mag = mag * 10 + d;
        b = r.get();
        if (isSpace(b) || b == Input::eof) break;
        if (b == Input::failure) {
            err = wrap("cannot read int", r.error());
            return IntRead::failed;
        }
    }
    value = negative ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    return IntRead::number;
}

struct Header {
    int64_t nbVars = 0;
    int64_t nbClauses = 0;
};

// Reads the rest of a header line (the "p" is already read) and returns its
// variable and clause counts. The first field, normally "cnf", is not
// looked at, nor are fields after the third. A header after clauses
// (`nbClausesRead` of them) would leave unclear which count they were
// read under, and is refused.
Expected<Header> parseHeader(Input& r, int64_t varLimit, size_t nbClausesRead) {
    std::string line;
    for (;;) {
        const int b = r.get();
        if (b == Input::eof) return Error("cannot read header: EOF");
        if (b == Input::failure) return wrap("cannot read header", r.error());
        if (b != '\n' && line.size() == maxHeaderLine) {
            return Error("cannot read header: line too long (more than 65535 bytes)");
        }
        line.push_back(static_cast<char>(b));
        if (b == '\n') break;
    }
    if (nbClausesRead > 0) {
        std::string_view shown(line);
        shown.remove_suffix(1);
        if (!shown.empty() && shown.back() == '\r') shown.remove_suffix(1);
        return Error("header " + quote("p" + std::string(shown)) + " comes after " + std::to_string(nbClausesRead) +
                     (nbClausesRead == 1 ? " clause" : " clauses"));
    }
    const auto fields = splitFields(line);
    if (fields.size() < 3) return Error("invalid syntax " + quote(line) + " in header");
    auto nbVars = parseInt64(fields[1]);
    if (!nbVars) return Error("nbvars not an int : " + quote(fields[1]));
    auto nbClauses = parseInt64(fields[2]);
    if (!nbClauses) return Error("nbClauses not an int : '" + std::string(fields[2]) + "'");
    // Counts that no vector can have: a negative size, or more variables
    // than literal codes exist for.
    if (*nbVars < 0) return Error("nbvars " + std::to_string(*nbVars) + " is negative");
    if (*nbVars > varLimit) {
        return Error("nbvars " + std::to_string(*nbVars) + " is too large (at most " + std::to_string(varLimit) + ")");
    }
    if (*nbClauses < 0) return Error("nbClauses " + std::to_string(*nbClauses) + " is negative");
    return Header{*nbVars, *nbClauses};
}

// Skips the rest of a comment line, its line feed included.
Expected<void> skipLine(Input& r) {
    for (;;) {
        const int b = r.get();
        if (b == '\n' || b == Input::eof) return {};
        if (b == Input::failure) return r.error();
    }
}

}  // namespace

Expected<Problem> ParseCNF(Input& in) { return ParseCNF(in, maxNbVars); }

Expected<Problem> ParseCNF(Input& r, int64_t varLimit) {
    varLimit = std::min(varLimit, maxNbVars);
    Problem pb;
    // The largest variable a clause names: the solver is sized by it, not
    // by the header, so that variables declared and never used cost
    // nothing. The model is made once the file is read.
    int64_t maxVar = 0;
    for (;;) {
        // Between items: blank lines, blanks and the CR of a CR-LF line end
        // left behind by a clause's 0 are skipped, so that the next item is
        // known by its first byte wherever the line starts it.
        int b = r.get();
        while (isSpace(b)) b = r.get();
        if (b == Input::eof) break;
        if (b == Input::failure) return r.error();
        if (b == 'c') {
            if (auto s = skipLine(r); !s) return s.error();
            continue;
        }
        if (b == 'p') {
            auto h = parseHeader(r, varLimit, pb.Clauses.size());
            if (!h) return wrap("cannot parse CNF header", h.error());
            // A second header with no clause before it loses nothing and
            // replaces the first.
            pb.NbDeclared = h->nbVars;
            pb.Clauses.reserve(static_cast<size_t>(std::min(h->nbClauses, maxClauseReserve)));
            continue;
        }
        // Anything else starts a clause, with this byte as the current one.
        std::vector<Lit> lits;
        lits.reserve(3);
        for (;;) {
            int64_t v = 0;
            Error err;
            const IntRead got = readInt(b, r, v, err);
            if (got == IntRead::failed) return wrap("cannot parse clause", err);
            if (got == IntRead::noNumber) {
                if (!lits.empty()) return Error("unfinished clause while EOF found");
                break;  // only white space before the end of input
            }
            if (v == 0) {
                pb.Clauses.push_back(Clause::NewClause(std::move(lits)));
                break;
            }
            if (v > maxNbVars || v < -maxNbVars) {
                return Error("cannot parse clause: literal " + std::to_string(v) +
                             " is out of range (variables are numbered up to " + std::to_string(maxNbVars) + ")");
            }
            if (v > pb.NbDeclared || -v > pb.NbDeclared) {
                return Error("invalid literal " + std::to_string(v) + " for problem with " +
                             std::to_string(pb.NbDeclared) + " vars only");
            }
            maxVar = std::max(maxVar, v < 0 ? -v : v);
            lits.push_back(IntToLit(static_cast<int32_t>(v)));
        }
    }
    pb.NbVars = maxVar;
    pb.model.assign(static_cast<size_t>(maxVar), 0);
    pb.simplify2();
    return pb;
}

}  // namespace parvel::solver
