// Model counting: the `count` option on .cnf and .opb files.
//
// With `verbose`, every model travels from the enumerating worker through
// the hand-off queue and gets its own "c N models found" line. Without it
// only the total is printed, so the worker counts a partial model's 2^k
// completions arithmetically instead of handing them over one by one (a
// model leaving 40 variables free would otherwise take hours to count),
// and the total is exact however many bits it needs.
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/modes.h"
#include "platform/bigcount.h"
#include "platform/chan.h"
#include "platform/interrupt.h"
#include "solver/solver.h"

namespace parvel::cli {
namespace {

void printLine(const std::string& line) {
    std::lock_guard lock(outputMutex());
    std::fputs(line.c_str(), stdout);
}

void printCountHeader(size_t nbClauses, int64_t nbVars) {
    char buf[256];
    std::lock_guard lock(outputMutex());
    std::fputs("c ======================================================================================\n",
               stdout);
    std::snprintf(buf, sizeof buf,
                  "c | Number of non-unit clauses : %9zu                                             |\n",
                  nbClauses);
    std::fputs(buf, stdout);
    std::snprintf(buf, sizeof buf,
                  "c | Number of variables        : %9lld                                             |\n",
                  static_cast<long long>(nbVars));
    std::fputs(buf, stdout);
}

}  // namespace

void countModels(solver::Problem& pb, bool verbose) {
    // The header describes the problem as read; the solver takes its
    // constraints over.
    const size_t nbClauses = pb.Clauses.size();
    const int64_t nbVars = pb.NbVars;
    auto s = solver::Solver::New(pb);
    if (verbose) {
        printCountHeader(nbClauses, nbVars);
        s->Verbose = true;
    }

    BigCount total;
    if (verbose) {
        // One line per model handed over: a 64-bit tally cannot wrap at any
        // rate the queue can deliver.
        Chan<std::vector<bool>> models;
        std::thread worker([&] { s->Enumerate(&models, nullptr); });
        uint64_t n = 0;
        char buf[64];
        while (models.receive()) {
            ++n;
            std::snprintf(buf, sizeof buf, "c %llu models found\n", static_cast<unsigned long long>(n));
            printLine(buf);
        }
        worker.join();
        total.add(n);
    } else {
        std::thread worker([&] { total = s->CountModels(); });
        worker.join();
    }
    printLine(total.String() + "\n");
    std::fflush(stdout);
}

}  // namespace parvel::cli
