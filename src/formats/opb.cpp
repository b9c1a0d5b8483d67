// The OPB reader.
//
// One constraint per line, fields separated by white space, every line
// ended by ";". Constraints are normalised (pb.h) as they are read and go
// straight into the problem as PB clauses or units; the objective is
// normalised to non-negative weights with its constant moved into
// `costOffset`. Failures come back as errors that quote the offending line;
// no input makes the reader abort.
#include "formats/opb.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/quote.h"
#include "platform/text.h"
#include "solver/pb.h"

namespace parvel::solver {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool isVariableField(std::string_view f) { return startsWith(f, "x") || startsWith(f, "~x"); }

struct Terms {
    std::vector<int64_t> weights;
    std::vector<int64_t> lits;  // DIMACS form, parallel to weights
};

// The reader's state while the lines of one input go by.
class OPBReader {
public:
    Expected<void> parsePBLine(const std::string& line);
    Problem take() { return std::move(pb_); }
    Problem& problem() { return pb_; }

private:
    Expected<void> parsePBOptim(const std::vector<std::string_view>& fields, const std::string& line);
    Expected<void> parsePBConstrLine(const std::vector<std::string_view>& fields, const std::string& line);
    Expected<Terms> parseTerms(std::span<const std::string_view> terms, const std::string& line);

    Problem pb_;
};

Expected<void> OPBReader::parsePBLine(const std::string& line) {
    // Blanks and tabs after the final ";" are what editors and generators
    // leave behind; anything else there (a stray CR included) is not.
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    if (end == 0 || line[end - 1] != ';') return Error("line " + quote(line) + " does not end with semicolon");
    const auto fields = splitFields(std::string_view(line).substr(0, end - 1));
    if (fields.empty()) return Error("empty line in file");
    if (fields[0] == "min:") return parsePBOptim(fields, line);
    return parsePBConstrLine(fields, line);
}

Expected<void> OPBReader::parsePBOptim(const std::vector<std::string_view>& fields, const std::string& line) {
    auto terms = parseTerms(std::span(fields).subspan(1), line);
    if (!terms) return terms.error();
    auto obj = normaliseObjective(terms->lits, terms->weights);
    if (!obj) return Error("invalid objective " + quote(line) + ": " + obj.error().message);
    std::vector<Lit> lits;
    lits.reserve(obj->lits.size());
    for (int64_t l : obj->lits) lits.push_back(IntToLit(static_cast<int32_t>(l)));
    // A later objective replaces an earlier one, offset included.
    pb_.minLits = std::move(lits);
    pb_.minWeights = std::move(obj->weights);
    pb_.costOffset = obj->offset;
    return {};
}

Expected<void> OPBReader::parsePBConstrLine(const std::vector<std::string_view>& fields, const std::string& line) {
    if (fields.size() < 3) return Error("invalid syntax " + quote(line));
    const std::string_view op = fields[fields.size() - 2];
    if (op != ">=" && op != "=") {
        return Error("invalid operator " + quote(op) + " in " + quote(line) + ": expected \">=\" or \"=\"");
    }
    const std::string_view boundField = fields.back();
    auto bound = parseInt64(boundField);
    if (!bound) {
        return Error("invalid value " + quote(boundField) + " in " + quote(line) + ": " + bound.error().message);
    }
    auto terms = parseTerms(std::span(fields).first(fields.size() - 2), line);
    if (!terms) return terms.error();

    std::vector<PBConstr> constrs;
    if (op == ">=") {
        auto c = GtEq(std::move(terms->lits), std::move(terms->weights), *bound);
        if (!c) return Error("invalid constraint " + quote(line) + ": " + c.error().message);
        constrs.push_back(std::move(*c));
    } else {
        auto cs = Eq(std::move(terms->lits), std::move(terms->weights), *bound);
        if (!cs) return Error("invalid constraint " + quote(line) + ": " + cs.error().message);
        constrs = std::move(*cs);
    }
    // An impossible constraint is an answer, not an error: the line is read
    // and the problem is Unsat.
    for (const auto& c : constrs) {
        if (!addToProblem(pb_, c)) break;
    }
    return {};
}

Expected<Terms> OPBReader::parseTerms(std::span<const std::string_view> terms, const std::string& line) {
    Terms t;
    t.weights.reserve(terms.size() / 2);
    t.lits.reserve(terms.size() / 2);
    for (size_t i = 0; i < terms.size(); ++i) {
        std::string_view var = terms[i];
        if (auto w = parseInt64(terms[i])) {
            if (i + 1 == terms.size()) {
                return Error("missing variable after weight " + quote(terms[i]) + " in " + quote(line));
            }
            ++i;
            var = terms[i];
            if (!isVariableField(var) || var.size() < 2) {
                return Error("invalid variable name " + quote(var) + " in " + quote(line));
            }
            t.weights.push_back(*w);
        } else {
            if (!isVariableField(var)) {
                return Error("invalid weight " + quote(var) + " in " + quote(line) + ": " + w.error().message);
            }
            t.weights.push_back(1);
        }
        const bool negated = var[0] == '~';
        auto n = parseInt64(var.substr(negated ? 2 : 1));
        if (!n) {
            return Error("invalid variable " + quote(var) + " in " + quote(line) + ": " + n.error().message);
        }
        // Numbers outside 1..maxNbVars have no variable in the literal coding.
        if (*n < 1 || *n > maxNbVars) {
            return Error("invalid variable " + quote(var) + " in " + quote(line) + ": variable numbers go from 1 to " +
                         std::to_string(maxNbVars));
        }
        t.lits.push_back(negated ? -*n : *n);
        if (*n > pb_.NbVars) pb_.NbVars = *n;
    }
    return t;
}

}  // namespace

Expected<Problem> ParseOPB(Input& in) {
    OPBReader reader;
    LineReader lines(in);
    std::string line;
    while (lines.next(line)) {
        if (line.empty() || line[0] == '*') continue;
        if (auto r = reader.parsePBLine(line); !r) return r.error();
    }
    if (lines.failed()) return wrap("could not parse OPB", lines.error());

    Problem& pb = reader.problem();
    // The units the constraints forced on their own: a repeat is harmless,
    // a contradiction ends here.
    pb.modelFromUnits();
    if (pb.status == Unsat) return reader.take();
    pb.simplifyPB();
    return reader.take();
}

}  // namespace parvel::solver
