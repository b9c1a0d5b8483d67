// The formula mode: reads a .bf file, solves the formula and prints the
// value of every variable by name.
//
// The answer is "SATISFIABLE" followed by one "NAME: true|false" line per
// variable in byte order of the names, or "UNSATISFIABLE". A formula whose
// translation would not fit the limits of the translation fails with an
// error like a file that cannot be read. Running out of memory all the same
// is reported by the process's out-of-memory handler, with a context that
// names the stage: reading, translating or solving.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "bf/cnf.h"
#include "bf/parser.h"
#include "cli/modes.h"
#include "platform/input.h"
#include "platform/oom.h"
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
Expected<void> solveBF(bf::Formula f, const std::string& path) {
    setOutOfMemoryContext("could not parse formula: could not translate formula in " + quote(path));
    auto cnf = bf::asCnf(f);
    f = bf::Formula();
    if (!cnf) return wrap("could not translate formula in " + quote(path), cnf.error());
    setOutOfMemoryContext("could not parse formula: could not solve formula in " + quote(path));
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
    if (!file) return Error("could not open " + quote(path) + ": open " + path + ": " + osErrorText(errno));
    setOutOfMemoryContext("could not parse formula: could not parse formula in " + quote(path));
    Input in(file.get());
    auto formula = bf::Parse(in);
    if (!formula) return wrap("could not parse formula in " + quote(path), formula.error());
    return solveBF(std::move(formula.value()), path);
}

}  // namespace parvel::cli
