// Model counting: the `count` option on .cnf and .opb files.
//
// With `verbose`, every model travels from the enumerating worker through
// the hand-off queue and gets its own "c N models found" line. Without it
// only the total is printed, so the worker counts a partial model's 2^k
// completions arithmetically instead of handing them over one by one (a
// model leaving 40 variables free would otherwise take hours to count),
// and the total is exact however many bits it needs. Without `verbose` no
// model is needed at all: the component counter (count/counter.h) takes
// the count, and an interruption reports the models it has proved to
// exist so far, a lower bound of the count.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/modes.h"
#include "count/counter.h"
#include "platform/bigcount.h"
#include "platform/chan.h"
#include "platform/interrupt.h"
#include "solver/solver.h"

namespace parvel::cli {
void countModels(solver::Problem& pb, bool verbose) {
    // The header describes the problem as read; the solver takes its
    // constraints over.
    const size_t nbClauses = pb.Clauses.size();
    // Declared variables that no constraint names are free: each doubles
    // the count. With `verbose` each of their values is a model of its
    // own, so the engine counts them as variables; the component counter
    // takes them as one power of two and keeps nothing per free variable.
    std::unique_ptr<solver::Solver> s;
    if (verbose) {
        pb.declareAll();
        s = solver::Solver::New(pb);
        printVerboseHeader(nbClauses, pb.NbVars);
    }

    // An interruption reports how many models were counted so far, as a
    // comment so that no script takes it for the final count. `finished`
    // and `received` are guarded by the output lock.
    bool finished = false;
    uint64_t received = 0;
    count::Progress progress;
    InterruptScope scope([&] {
        if (finished) return;
        std::string count;
        if (verbose) {
            count = std::to_string(received);
        } else {
            std::lock_guard lock(progress.mu);
            count = progress.models().String();
        }
        std::fputs(("c " + count + " models found before interruption\n").c_str(), stdout);
    });

    BigCount total;
    if (verbose) {
        // One line per model handed over: a 64-bit tally cannot wrap at any
        // rate the queue can deliver.
        Chan<std::vector<bool>> models;
        std::thread worker([&] { s->Enumerate(&models, nullptr); });
        char buf[64];
        while (models.receive()) {
            std::lock_guard lock(outputMutex());
            ++received;
            std::snprintf(buf, sizeof buf, "c %llu models found\n", static_cast<unsigned long long>(received));
            std::fputs(buf, stdout);
            std::fflush(stdout);  // progress: seen at once on a pipe too
        }
        worker.join();
        total.add(received);
    } else {
        // The problem is not used again: the counter takes its constraints.
        std::thread worker([&] { total = count::Count(std::move(pb), count::Options{}, nullptr, &progress); });
        worker.join();
    }
    std::lock_guard lock(outputMutex());
    std::fputs((total.String() + "\n").c_str(), stdout);
    std::fflush(stdout);
    finished = true;
}

}  // namespace parvel::cli
