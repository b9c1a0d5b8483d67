// Fuzz target for the formula tokenizer and parser: any bytes give a
// formula or an error, never a crash, a hang or undefined behaviour. A
// formula that parses is also printed, normalised and translated, and the
// normal form must agree with the formula under a few assignments of its
// variables: the translation stages rest on exactly that.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bf/cnf.h"
#include "bf/parser.h"
#include "platform/input.h"

namespace {

using namespace parvel::bf;

void check(bool ok) {
    if (!ok) std::abort();
}

// Small limits keep every run within the fuzzer's memory and time budget;
// the limits themselves are plain comparisons that unit tests cover.
constexpr uint64_t maxSize = 1 << 16;

uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    parvel::Input in(text);
    std::string diagnostics;
    ParseLimits limits;
    limits.maxNodes = maxSize;
    limits.maxAuxNameBytes = 1 << 20;
    auto f = Parse(in, limits, &diagnostics);
    if (!f.ok()) {
        check(!f.error().message.empty());
        return 0;
    }
    check(static_cast<bool>(f.value()));
    auto nf = normalForm(f.value(), maxSize);
    if (!nf.ok()) return 0;
    const std::string printed = nf.value().String();
    check(!printed.empty());

    CnfLimits cl;
    cl.maxLiterals = maxSize;
    cl.maxVars = 1 << 16;
    Vars vars(cl.maxVars);
    auto clauses = cnfRec(nf.value(), vars, cl);
    if (!clauses.ok()) return 0;
    for (const auto& clause : clauses.value()) {
        for (int64_t lit : clause) check(lit != 0 && lit >= -vars.nbVars() && lit <= vars.nbVars());
    }

    // The normal form is equivalent to the formula. Evaluating the formula
    // as built costs about as much as its normal form, which is bounded.
    for (uint64_t round = 0; round < 4; ++round) {
        Assignment a;
        for (const auto& e : vars.reported()) {
            a[std::string(e.name.view())] = (mix(std::hash<std::string_view>{}(e.name.view()) + round) & 1) != 0;
        }
        check(f.value().Eval(a) == nf.value().Eval(a));
    }
    return 0;
}
