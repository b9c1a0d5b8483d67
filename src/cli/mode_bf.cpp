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
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bf/cnf.h"
#include "bf/parser.h"
#include "cli/modes.h"

namespace parvel::cli {
namespace {

// Sorting a million names spread over the map's nodes would spend its time
// waiting for memory: each item carries its first eight bytes as a number,
// and the names themselves are only read to break a tie.
struct Item {
    uint64_t prefix;
    std::string_view name;
    bool value;

    Item(std::string_view n, bool v) : prefix(0), name(n), value(v) {
        for (size_t i = 0; i < 8; ++i) {
            prefix = (prefix << 8) | (i < n.size() ? static_cast<unsigned char>(n[i]) : 0);
        }
    }
    bool operator<(const Item& o) const {
        if (prefix != o.prefix) return prefix < o.prefix;
        return name < o.name;  // string_view compares bytes as unsigned
    }
};

void printModel(const bf::Assignment& model) {
    std::vector<Item> items;
    items.reserve(model.size());
    for (const auto& [name, value] : model) items.emplace_back(name, value);
    std::sort(items.begin(), items.end());
    std::string out = "SATISFIABLE\n";
    for (const Item& item : items) {
        out += item.name;
        out += item.value ? ": true\n" : ": false\n";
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
Outcome solveBF(bf::Formula f, const std::string& path, Answer& answer) {
    enterStage(Stage::translateFormula, path);
    auto cnf = bf::asCnf(f);
    f = bf::Formula();
    if (!cnf) return Failure{Stage::translateFormula, cnf.error().message};
    enterStage(Stage::solveFormula, path);
    const auto model = bf::solve(std::move(cnf.value()));
    if (!model) {
        std::fputs("UNSATISFIABLE\n", stdout);
        std::fflush(stdout);
        answer = Answer::unsatisfiable;
        return {};
    }
    printModel(*model);
    answer = Answer::satisfiable;
    return {};
}

}  // namespace

Outcome parseAndSolveBF(const Job& job) {
    return readThenRun(
        job, Stage::openFormula, Stage::readFormula, [](Input& in) { return bf::Parse(in); },
        [&](bf::Formula& f) { return solveBF(std::move(f), job.path, job.answer); });
}

}  // namespace parvel::cli
