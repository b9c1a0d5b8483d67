// Fuzz target for the model counter: the bytes describe a small problem of
// clauses, cardinality and PB constraints over at most 12 variables (weights
// of both signs, up to 2^40, literals repeated or complementary), the
// counter's switches and a cache bound of a few entries or none. The count
// is checked against brute force; a mismatch aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "brute_force.h"
#include "count/counter.h"
#include "count/formula.h"

namespace {

using namespace parvel;
using namespace parvel::fuzzing;
using parvel::solver::IntToLit;

Row readRow(Bytes& b, int n) {
    Row r;
    const int len = b.next() % 7;
    const uint8_t kind = b.next() % 3;
    int64_t pos = 0;
    for (int i = 0; i < len; ++i) {
        r.lits.push_back(readLit(b, n));
        int64_t w = 1;
        if (kind == 2) {
            const uint8_t y = b.next();
            w = y & 0x80 ? (int64_t{y & 0x7f} << 33) : static_cast<int64_t>(y % 13) - 4;
        }
        r.weights.push_back(w);
        if (w > 0) pos += w;
    }
    r.degree = kind == 0 ? 1 : static_cast<int64_t>(b.next()) * (pos + 1) / 200 - 1;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    const int n = b.next() % 13;
    const uint8_t sw = b.next();
    count::Options opt;
    opt.cache = (sw & 1) == 0;
    opt.learning = (sw & 2) == 0;
    opt.preprocess = (sw & 4) == 0;
    opt.decomposition = (sw & 8) == 0;
    if (sw & 16) opt.cacheBytes = 600;
    if (sw & 32) opt.keyBudgetWords = 6;
    opt.tables = (sw & 64) == 0;
    std::vector<Row> rows;
    while (n > 0 && !b.done() && rows.size() < 40) rows.push_back(readRow(b, n));

    count::Formula f(n);
    for (const Row& r : rows) {
        std::vector<solver::Lit> ls;
        for (const int x : r.lits) ls.push_back(IntToLit(x));
        bool plain = r.degree == 1;
        for (const int64_t w : r.weights) plain = plain && w == 1;
        if (plain) {
            f.addClause(ls);
        } else {
            f.addPB(ls, r.weights, r.degree);
        }
    }
    uint64_t want = 0;
    for (uint32_t bits = 0; bits < (1u << n); ++bits) want += holds(rows, bits) ? 1 : 0;
    if (!(count::Count(f, opt) == BigCount(want))) std::abort();
    return 0;
}
