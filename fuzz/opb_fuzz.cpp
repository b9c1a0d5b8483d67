// Fuzz target for the OPB reader: any bytes give a problem or an error,
// never a crash, a hang or undefined behaviour, and every problem it
// returns keeps the invariants the engine relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "formats/opb.h"
#include "platform/input.h"

namespace {

using parvel::solver::Problem;

// Variable numbers cost a model entry each up to the largest one, so a few
// bytes such as x999999999 would make the reader allocate gigabytes and
// turn every run into an out-of-memory report. Inputs naming a variable
// above this are skipped; the range checks above it are plain comparisons
// that unit tests cover.
constexpr uint64_t largestFuzzedVar = 100000;

bool namesHugeVariable(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != 'x') continue;
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        uint64_t v = 0;
        for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) {
            v = v * 10 + static_cast<uint64_t>(s[j] - '0');
            if (v > largestFuzzedVar) return true;
        }
    }
    return false;
}

void check(bool ok) {
    if (!ok) std::abort();
}

void checkProblem(const Problem& pb) {
    check(pb.NbVars >= 0 && pb.NbVars <= parvel::solver::maxNbVars);
    check(pb.model.size() == static_cast<size_t>(pb.NbVars));
    for (parvel::solver::Lit l : pb.Units) check(l.Var().index() < pb.NbVars);
    if (pb.status == parvel::solver::Unsat) return;
    for (const auto& c : pb.Clauses) {
        check(c->PseudoBoolean());
        int64_t sum = 0;
        for (int i = 0; i < c->Len(); ++i) {
            check(c->Get(i).Var().index() < pb.NbVars);
            check(c->Weight(i) > 0);
            check(!__builtin_add_overflow(sum, c->Weight(i), &sum));
        }
        check(c->Cardinality() >= 1 && sum >= c->Cardinality());
    }
    if (pb.minLits) {
        check(pb.minWeights && pb.minWeights->size() == pb.minLits->size());
        int64_t sum = 0;
        for (size_t i = 0; i < pb.minLits->size(); ++i) {
            check((*pb.minLits)[i].Var().index() < pb.NbVars);
            check((*pb.minWeights)[i] > 0);
            check(!__builtin_add_overflow(sum, (*pb.minWeights)[i], &sum));
        }
        // The constant is minus a part of that sum.
        check(pb.costOffset <= 0 && pb.costOffset >= -sum);
    } else {
        check(pb.costOffset == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (namesHugeVariable(text)) return 0;
    parvel::Input in(text);
    auto pb = parvel::solver::ParseOPB(in);
    if (pb.ok()) {
        checkProblem(*pb);
    } else {
        check(!pb.error().message.empty());
    }
    return 0;
}
