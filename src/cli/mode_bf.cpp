// The formula mode: reads a .bf file, solves the formula and prints the
// value of every variable by name.
//
// The answer is "SATISFIABLE" followed by one "NAME: true|false" line per
// variable in byte order of the names, or "UNSATISFIABLE". A formula whose
// translation would not fit the limits of the translation fails with an
// error like a file that cannot be read; so does running out of memory,
// which is caught here rather than left to end the process without a word.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "bf/cnf.h"
#include "bf/parser.h"
#include "cli/modes.h"
#include "platform/input.h"
#include "platform/quote.h"
#include "platform/text.h"

namespace parvel::cli {
namespace {

void printModel(const bf::Assignment& model) {
    std::vector<std::pair<std::string_view, bool>> items(model.begin(), model.end());
    std::sort(items.begin(), items.end());  // string_view compares bytes as unsigned
    std::string out = "SATISFIABLE\n";
    for (const auto& [name, value] : items) {
        out += name;
        out += value ? ": true\n" : ": false\n";
        if (out.size() >= (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// Solves `f` and prints the answer. The formula is released once it is
// translated, so that the solver has its memory.
Expected<void> solveBF(bf::Formula f) {
    auto cnf = bf::asCnf(f);
    f = bf::Formula();
    if (!cnf) return cnf.error();
    const auto model = bf::solve(std::move(cnf.value()));
    if (!model) {
        std::fputs("UNSATISFIABLE\n", stdout);
        std::fflush(stdout);
        return {};
    }
    printModel(*model);
    return {};
}

}  // namespace

Expected<void> parseAndSolveBF(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return Error("could not open " + quote(path) + ": " + osErrorText(errno));
    try {
        Input in(file.get());
        auto formula = bf::Parse(in);
        if (!formula) return wrap("could not parse formula in " + quote(path), formula.error());
        auto solved = solveBF(std::move(formula.value()));
        if (!solved) return wrap("could not translate formula in " + quote(path), solved.error());
        return {};
    } catch (const std::bad_alloc&) {
        return Error("out of memory while solving the formula in " + quote(path));
    }
}

}  // namespace parvel::cli
