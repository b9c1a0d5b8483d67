// parvel_strategies: the solving modes with a search strategy chosen by
// name, so that the differential tests and the benchmarks can run the
// strategies the command line does not offer side by side.
//
//   parvel_strategies STRATEGY FILE.wcnf
//
// STRATEGY is "cores" (core-guided, parvel's default) or "improving"
// (improving from above only). The output is parvel's for the same file.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "cli/modes.h"
#include "maxsat/relaxation.h"
#include "platform/input.h"
#include "platform/interrupt.h"
#include "platform/oom.h"

using namespace parvel;

int main(int argc, char** argv) {
    initOutOfMemoryHandler();
    initInterrupts();
    if (argc != 3 || (std::strcmp(argv[1], "cores") != 0 && std::strcmp(argv[1], "improving") != 0)) {
        std::fprintf(stderr, "usage: %s (cores|improving) FILE.wcnf\n", argc > 0 ? argv[0] : "parvel_strategies");
        return 2;
    }
    maxsat::Options options;
    options.strategy = std::strcmp(argv[1], "cores") == 0 ? maxsat::Strategy::cores : maxsat::Strategy::improving;
    const std::string path = argv[2];
    auto file = openFile(path);
    if (!file) {
        std::fprintf(stderr, "could not open %s\n", path.c_str());
        return 1;
    }
    Input in(file->get());
    auto s = maxsat::ParseWCNF(in, options);
    if (!s) {
        std::fprintf(stderr, "could not parse MAXSAT file: %s\n", s.error().message.c_str());
        return 1;
    }
    std::printf("c solving %s\n", path.c_str());
    cli::ResultChan results;
    std::thread worker([&] { (*s)->Optimal(&results, nullptr); });
    cli::printOptimizationResults(results);
    worker.join();
    return 0;
}
