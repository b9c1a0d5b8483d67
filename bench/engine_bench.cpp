// Runs the search engine on one DIMACS file and prints its counters: the
// figures the engine benchmark compares per conflict and per propagation,
// which parvel's own output does not show.
//
//   engine_bench [--off NAME[,NAME...]] [--on NAME[,NAME...]] FILE.cnf
//
// The options are those parvel uses for a .cnf file; --off turns
// techniques off and --on turns them on (names as in solver/options.h,
// `--off list` prints them) for an ablation run. One line of JSON on
// standard output:
//   {"status": "SAT", "conflicts": ..., "decisions": ..., "propagations": ...,
//    "restarts": ..., "learned": ..., "deleted": ..., "analyzed_lits": ...,
//    "learned_lits": ..., "watch_visits": ...,
//    "reductions": ..., "store_core": ..., "store_mid": ..., "store_local": ...,
//    "stable": {"conflicts": ..., "propagations": ..., "watch_visits": ...,
//               "cpu": seconds}, "focused": {...},
//    "cpu": seconds, "rss_kib": peak}
// (analyzed_lits and learned_lits: literals of the clauses conflict
// analysis derived, before and after minimisation; binary_minimized: those
// that binary clauses of the UIP took out; shrunk: those that shrinking
// took out; watch_visits: the long-clause watchers propagation came to,
// the length of each list it walked; store_*: learned clauses of each
// tier, summed over the reductions, as each found the store; stable and
// focused: what the searches did in each mode, their CPU time without the
// work at the root between searches.)
// The model is not printed: answers are checked by the benchmark's runs of
// parvel itself. Exit status 0 after an answer, 1 on a read error, 2 on a
// usage error.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "formats/dimacs.h"
#include "platform/input.h"
#include "solver/options.h"
#include "solver/solver.h"

using namespace parvel;
using namespace parvel::solver;

namespace {

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long peakKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

int usage(const char* argv0) {
    std::fprintf(stderr, "usage: %s [--off NAME[,NAME...]] [--on NAME[,NAME...]] FILE.cnf\n", argv0);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options opts;
    opts.elim = true;  // as parvel solves a .cnf file
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool on = std::strcmp(argv[i], "--on") == 0;
        if ((on || std::strcmp(argv[i], "--off") == 0) && i + 1 < argc) {
            std::string names = argv[++i];
            if (names == "list") {
                for (const auto& t : Options::techniques()) std::printf("%s\n", t.name);
                return 0;
            }
            size_t at = 0;
            while (at <= names.size()) {
                const size_t comma = std::min(names.find(',', at), names.size());
                const std::string name = names.substr(at, comma - at);
                if (!opts.set(name, on)) {
                    std::fprintf(stderr, "unknown technique %s (--off list)\n", name.c_str());
                    return 2;
                }
                at = comma + 1;
            }
        } else if (path == nullptr && argv[i][0] != '-') {
            path = argv[i];
        } else {
            return usage(argv[0]);
        }
    }
    if (path == nullptr) return usage(argv[0]);
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::perror(path);
        return 1;
    }
    Input in(f);
    auto pb = ParseCNF(in);
    std::fclose(f);
    if (!pb) {
        std::fprintf(stderr, "%s: %s\n", path, pb.error().message.c_str());
        return 1;
    }
    auto s = Solver::New(*pb, opts);
    const Status st = s->Solve();
    const Stats& n = s->stats();
    std::printf(
        "{\"status\": \"%s\", \"conflicts\": %lld, \"decisions\": %lld, \"propagations\": %lld, "
        "\"restarts\": %lld, \"learned\": %lld, \"deleted\": %lld, \"vivified\": %lld, \"eliminated\": %lld, "
        "\"subsumed\": %lld, \"strengthened\": %lld, \"failed\": %lld, \"substituted\": %lld, "
        "\"analyzed_lits\": %lld, \"learned_lits\": %lld, \"binary_minimized\": %lld, \"shrunk\": %lld, "
        "\"chrono\": %lld, \"watch_visits\": %lld, "
        "\"reductions\": %lld, \"store_core\": %lld, \"store_mid\": %lld, \"store_local\": %lld, "
        "\"stable\": {\"conflicts\": %lld, \"propagations\": %lld, \"watch_visits\": %lld, \"cpu\": %.3f}, "
        "\"focused\": {\"conflicts\": %lld, \"propagations\": %lld, \"watch_visits\": %lld, \"cpu\": %.3f}, "
        "\"cpu\": %.3f, \"rss_kib\": %ld}\n",
        st == Sat     ? "SAT"
        : st == Unsat ? "UNSAT"
                      : "UNKNOWN",
        static_cast<long long>(n.NbConflicts.load()), static_cast<long long>(n.NbDecisions.load()),
        static_cast<long long>(n.NbPropagations.load()), static_cast<long long>(n.NbRestarts.load()),
        static_cast<long long>(n.NbLearned.load()), static_cast<long long>(n.NbDeleted.load()),
        static_cast<long long>(n.NbVivified.load()), static_cast<long long>(n.NbEliminated.load()),
        static_cast<long long>(n.NbSubsumed.load()), static_cast<long long>(n.NbStrengthened.load()),
        static_cast<long long>(n.NbFailedLits.load()), static_cast<long long>(n.NbSubstituted.load()),
        static_cast<long long>(n.NbAnalyzedLits.load()), static_cast<long long>(n.NbLearnedLits.load()),
        static_cast<long long>(n.NbBinaryMinimized.load()), static_cast<long long>(n.NbShrunk.load()),
        static_cast<long long>(n.NbChrono.load()), static_cast<long long>(n.NbWatchVisits.load()),
        static_cast<long long>(n.NbReductions.load()), static_cast<long long>(n.StoreCoreSum.load()),
        static_cast<long long>(n.StoreMidSum.load()), static_cast<long long>(n.StoreLocalSum.load()),
        static_cast<long long>(n.StableConflicts.load()), static_cast<long long>(n.StablePropagations.load()),
        static_cast<long long>(n.StableWatchVisits.load()), static_cast<double>(n.StableMicros.load()) / 1e6,
        static_cast<long long>(n.FocusedConflicts.load()), static_cast<long long>(n.FocusedPropagations.load()),
        static_cast<long long>(n.FocusedWatchVisits.load()), static_cast<double>(n.FocusedMicros.load()) / 1e6,
        cpuSeconds(), peakKiB());
    return 0;
}
