// Plain solving of a read problem and the two result printers.
//
// An optimisation runs on one worker thread and reports through a hand-off
// queue; the printer on the calling thread prints each objective line as it
// arrives and the last result once the queue is closed. A decision problem
// has one result and nothing to print before it, so its search runs on the
// calling thread itself: a thread costs a run on a small file more than
// its whole search.
// Progress rows and certificate lines come from other threads on the same
// standard output, so every line here is written whole, under the output
// lock, a model line included, which is written in pieces under the lock
// however many variables it lists. Lines that announce progress (the
// verbose header, objective lines) are flushed as they are written, so a
// pipe or a file shows them during the search.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/modes.h"
#include "cli/writers.h"
#include "maxsat/core_guided.h"
#include "platform/interrupt.h"
#include "solver/solver.h"

namespace parvel::cli {
namespace {

const char* const ruleLine =
    "c ======================================================================================\n";

// Writes and flushes: the verbose header announces the search that follows.
void writeLocked(const std::string& text) {
    std::lock_guard lock(outputMutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void appendInt(std::string& out, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// "c | <label> : %9d <padding> |" as one line of the verbose header.
void appendHeaderLine(std::string& out, const char* label, long long v) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "c | %s : %9lld                                             |\n", label, v);
    out += buf;
}

}  // namespace

void printVerboseHeader(size_t nbClauses, int64_t nbVars) {
    std::string out = ruleLine;
    appendHeaderLine(out, "Number of non-unit clauses", static_cast<long long>(nbClauses));
    appendHeaderLine(out, "Number of variables       ", static_cast<long long>(nbVars));
    writeLocked(out);
}

void printVerboseStats(const solver::Stats& st) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "c nb conflicts: %lld\nc nb restarts: %lld\nc nb decisions: %lld\n"
                  "c nb unit learned: %lld\nc nb binary learned: %lld\nc nb learned: %lld\n"
                  "c nb learned clauses deleted: %lld\n",
                  static_cast<long long>(st.NbConflicts.load()), static_cast<long long>(st.NbRestarts.load()),
                  static_cast<long long>(st.NbDecisions.load()), static_cast<long long>(st.NbUnitLearned.load()),
                  static_cast<long long>(st.NbBinaryLearned.load()), static_cast<long long>(st.NbLearned.load()),
                  static_cast<long long>(st.NbDeleted.load()));
    writeLocked(buf);
}

Answer solve(solver::Problem& pb, bool verbose, bool cert, PrintFn printFn, const maxsat::Options& search,
             const solver::Options& engine) {
    const size_t nbClauses = pb.Clauses.size();
    const int64_t nbVars = pb.NbModelVars();
    auto s = solver::Solver::New(pb, engine);
    ResultChan results;
    ProgressTableWriter table(nbVars, &results);
    CertificateWriter certificate;
    if (verbose) {
        printVerboseHeader(nbClauses, nbVars);
        s->setProgressObserver(&table);
    }
    if (cert) s->setProofObserver(&certificate);
    const bool cores = search.strategy == maxsat::Strategy::cores && !cert;
    std::thread worker([&] {
        if (cores) {
            maxsat::OptimalByCores(*s, &results, search);
        } else {
            s->Optimal(&results, nullptr);
        }
    });
    const Answer answer = printFn(results, nbVars);
    worker.join();
    if (verbose) printVerboseStats(s->stats());
    return answer;
}

namespace {

// Writes a model line in pieces of about 64 KiB: a model of 10^8 variables
// is a line of a gigabyte, which is not worth holding whole. The caller
// holds the output lock, so the line still reaches the output unbroken.
// The model lists max(model.size(), nbVars) variables; those beyond the
// model (declared, never used by a constraint) are false.
void writeModelLine(const std::vector<bool>& model, int64_t nbVars, bool pbStyle) {
    const size_t n = std::max(model.size(), static_cast<size_t>(std::max<int64_t>(nbVars, 0)));
    std::string out = "v ";
    out.reserve((size_t{1} << 16) + 32);
    for (size_t i = 0; i < n; ++i) {
        const bool value = i < model.size() && model[i];
        const auto v = static_cast<long long>(i + 1);
        if (pbStyle) {
            if (!value) out += '-';
            out += 'x';
            appendInt(out, v);
        } else {
            appendInt(out, value ? v : -v);
        }
        out += ' ';
        if (out.size() >= (size_t{1} << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    out += pbStyle ? "\n" : "0\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// The answer line for the last result kept (with `satLine` and its model
// for a Sat result), written whole and flushed; `finished` is set under the
// output lock so that a later interruption adds nothing.
Answer printAnswer(const solver::Result& last, const char* satLine, Answer satAnswer, int64_t nbVars, bool pbStyle,
                   bool& finished) {
    Answer answer = Answer::none;
    std::lock_guard lock(outputMutex());
    if (last.status == solver::Sat) {
        std::fputs(satLine, stdout);
        writeModelLine(last.Model, nbVars, pbStyle);
        answer = satAnswer;
    } else if (last.status == solver::Unsat) {
        std::fputs("s UNSATISFIABLE\n", stdout);
        answer = Answer::unsatisfiable;
    } else {
        std::fputs("s UNKNOWN\n", stdout);
    }
    std::fflush(stdout);
    finished = true;
    return answer;
}

}  // namespace

// The printers run under an interrupt scope: a SIGINT or SIGTERM while the
// search still runs prints what is known so far. `finished` (guarded by the
// output lock) is set once the final answer is out, after which an
// interruption adds nothing.
Answer solveDecision(solver::Problem& pb, bool verbose, bool cert, const solver::Options& engine) {
    const size_t nbClauses = pb.Clauses.size();
    const int64_t nbVars = pb.NbModelVars();
    auto s = solver::Solver::New(pb, engine);
    // One search and no result lines before its end: the table has nothing
    // to wait for.
    ProgressTableWriter table(nbVars);
    CertificateWriter certificate;
    if (verbose) {
        printVerboseHeader(nbClauses, nbVars);
        s->setProgressObserver(&table);
    }
    if (cert) s->setProofObserver(&certificate);
    bool finished = false;
    Answer answer = Answer::none;
    {
        InterruptScope scope([&] {
            if (!finished) std::fputs("s UNKNOWN\n", stdout);
        });
        const solver::Result last = s->Optimal(nullptr, nullptr);
        answer = printAnswer(last, "s SATISFIABLE\n", Answer::satisfiable, nbVars, false, finished);
    }
    if (verbose) printVerboseStats(s->stats());
    return answer;
}

Answer printOptimizationResults(ResultChan& results, int64_t nbVars) {
    // The best model so far, kept for an interruption; guarded by the output lock.
    std::vector<bool> best;
    bool haveBest = false;
    bool finished = false;
    InterruptScope scope([&] {
        if (finished) return;
        if (haveBest) {
            std::fputs("s SATISFIABLE\n", stdout);
            writeModelLine(best, nbVars, true);
        } else {
            std::fputs("s UNKNOWN\n", stdout);
        }
    });
    solver::Result last;
    while (auto r = results.receive()) {
        std::lock_guard lock(outputMutex());
        last = std::move(*r);
        if (last.status == solver::Sat) {
            std::string line = "o ";
            appendInt(line, static_cast<long long>(last.Weight));
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
            // A script watching for "o" lines sees each one at once.
            std::fflush(stdout);
            best = last.Model;
            haveBest = true;
        }
        // The next search's progress table may follow now.
        results.processed();
    }
    return printAnswer(last, "s OPTIMUM FOUND\n", Answer::optimum, nbVars, true, finished);
}

}  // namespace parvel::cli
