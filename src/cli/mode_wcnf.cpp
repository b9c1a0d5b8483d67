// The MaxSAT mode: reads a WCNF file and prints each improvement of the
// optimisation as the MaxSAT solver's worker finds it.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <thread>

#include "cli/modes.h"
#include "maxsat/relaxation.h"
#include "platform/oom.h"
#include "platform/quote.h"
#include "platform/text.h"

namespace parvel::cli {
Expected<void> parseAndSolveWCNF(const std::string& path, bool /*verbose: no effect in this mode*/) {
    auto file = openFile(path);
    if (!file) return wrap("could not open " + quote(path), file.error());

    setOutOfMemoryContext("could not parse MAXSAT file " + quote(path) + ": could not parse wcnf content");
    Input in(file->get());
    auto maxsat = maxsat::ParseWCNF(in);
    if (!maxsat) return wrap("could not parse wcnf content", maxsat.error());
    setOutOfMemoryContext("could not solve MAXSAT file " + quote(path));

    ResultChan results;
    solver::Interface& s = **maxsat;
    std::thread worker([&] { s.Optimal(&results, nullptr); });
    printOptimizationResults(results);
    worker.join();
    return {};
}

}  // namespace parvel::cli
