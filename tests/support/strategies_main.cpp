// parvel_strategies: parvel's solving modes with the search strategy chosen
// by name, so that the differential tests and the benchmarks can run the
// strategies the command line does not offer beside the default ones.
//
//   parvel_strategies (default|reference) [-verbose] FILE.wcnf
//   parvel_strategies (default|reference) [-verbose] FILE.opb
//   parvel_strategies (default|reference) -mus FILE.cnf
//
// "default" is what parvel runs. "reference" is the plain method each
// default improves on: MaxSAT and PB optimisation improving from above
// only; MUS extraction from every clause a forward check of each
// certificate line touches, by deletion with one solver call per clause.
// The output is parvel's for the same file; errors are reported shortly,
// with exit status 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "cli/modes.h"
#include "explain/parser.h"
#include "formats/opb.h"
#include "maxsat/relaxation.h"
#include "platform/input.h"
#include "platform/interrupt.h"
#include "platform/oom.h"

using namespace parvel;

namespace {

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s (default|reference) [-mus] [-verbose] FILE\n", program);
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    initOutOfMemoryHandler();
    initInterrupts();
    const char* program = argc > 0 ? argv[0] : "parvel_strategies";
    if (argc < 3) return usage(program);
    const bool reference = std::strcmp(argv[1], "reference") == 0;
    if (!reference && std::strcmp(argv[1], "default") != 0) return usage(program);
    bool mus = false, verbose = false;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-mus") == 0) {
            mus = true;
        } else if (std::strcmp(argv[i], "-verbose") == 0) {
            verbose = true;
        } else {
            return usage(program);
        }
    }
    const std::string path = argv[argc - 1];
    auto file = openFile(path);
    if (!file) return fail("could not open " + path);
    Input in(file->get());

    if (mus) {
        auto pb = explain::ParseCNF(in);
        if (!pb.ok()) return fail("could not parse problem: " + pb.error().message);
        explain::MUSOptions options;
        if (reference) options.refine = options.rotate = options.trim = false;
        auto subset = pb->MUS(options);
        if (!subset.ok()) return fail("could not extract subset: " + subset.error().message);
        std::printf("%s\n", subset->CNF().c_str());
        return 0;
    }
    maxsat::Options options;
    if (reference) options.strategy = maxsat::Strategy::improving;
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".opb") == 0) {
        auto pb = solver::ParseOPB(in);
        if (!pb) return fail("could not parse problem: " + pb.error().message);
        std::printf("c solving %s\n", path.c_str());
        cli::solve(*pb, verbose, false, cli::printOptimizationResults, options);
        return 0;
    }
    if (path.size() < 5 || path.compare(path.size() - 5, 5, ".wcnf") != 0)
        return fail("not a .wcnf or .opb file: " + path);
    auto s = maxsat::ParseWCNF(in, options);
    if (!s) return fail("could not parse MAXSAT file: " + s.error().message);
    std::printf("c solving %s\n", path.c_str());
    cli::ResultChan results;
    std::thread worker([&] { (*s)->Optimal(&results, nullptr); });
    cli::printOptimizationResults(results, 0);
    worker.join();
    return 0;
}
