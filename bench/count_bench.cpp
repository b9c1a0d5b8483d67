// Runs the component counter on one .cnf or .opb file and prints the count
// with the counter's figures, for the counting benchmark (the parvel binary
// prints the count alone).
//
//   count_bench FILE [--no-cache] [--no-learning] [--no-preprocess]
//               [--no-decomposition] [--no-tables] [--cache-mb N]
//
// One line: count=N seconds=T decisions=D conflicts=C components=K
// lookups=L hits=H hit_rate=R inserts=I evicted=E erased=X peak_cache_mb=M
// width=W
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "count/counter.h"
#include "formats/dimacs.h"
#include "formats/opb.h"
#include "platform/input.h"

using namespace parvel;

// Exit status is 2 for a usage error, 1 when the file cannot be opened or parsed, and 0 once the
// figures are printed. Errors go to standard error, so standard output holds nothing but the
// result line.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: count_bench FILE [options]\n");
        return 2;
    }
    const std::string path = argv[1];
    // Flags only depart from the defaults, and several may be combined in one run.
    count::Options opt;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-cache") {
            opt.cache = false;
        } else if (a == "--no-learning") {
            opt.learning = false;
        } else if (a == "--no-preprocess") {
            opt.preprocess = false;
        } else if (a == "--no-tables") {
            opt.tables = false;
        } else if (a == "--no-decomposition") {
            opt.decomposition = false;
        } else if (a == "--cache-mb" && i + 1 < argc) {
            // Mebibytes become bytes by the shift: 64 gives 67108864. The ++i consumes the number
            // so that the loop does not take it for an option; with no number after it, the flag
            // ends up in the unknown-option branch.
            opt.cacheBytes = static_cast<size_t>(std::atoll(argv[++i])) << 20;
        } else {
            // Stopping here keeps a mistyped flag from yielding figures for a configuration nobody
            // asked for.
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    auto file = openFile(path);
    if (!file) {
        std::fprintf(stderr, "%s\n", file.error().message.c_str());
        return 1;
    }
    Input in(file->get());
    // The length test keeps size() - 4 from wrapping on short paths. The match is case-sensitive,
    // so "a.OPB" is read as CNF.
    const bool opb = path.size() > 4 && path.compare(path.size() - 4, 4, ".opb") == 0;
    auto pb = opb ? solver::ParseOPB(in) : solver::ParseCNF(in);
    if (!pb) {
        std::fprintf(stderr, "%s\n", pb.error().message.c_str());
        return 1;
    }
    // Started after parsing, so the time leaves out reading the file.
    const auto start = std::chrono::steady_clock::now();
    count::Stats st;
    const BigCount n = count::Count(*pb, opt, &st);
    // Taken before n.String() below, so converting a huge count to decimal is not timed.
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Without lookups the hit rate prints as 0 instead of dividing by zero; 30 hits in 40 lookups
    // print 0.750.
    std::printf(
        "count=%s seconds=%.3f decisions=%llu conflicts=%llu components=%llu lookups=%llu hits=%llu "
        "hit_rate=%.3f inserts=%llu evicted=%llu erased=%llu peak_cache_mb=%.1f width=%u props=%llu skipped=%llu\n",
        n.String().c_str(), t, static_cast<unsigned long long>(st.decisions),
        static_cast<unsigned long long>(st.conflicts), static_cast<unsigned long long>(st.components),
        static_cast<unsigned long long>(st.cacheLookups), static_cast<unsigned long long>(st.cacheHits),
        st.cacheLookups ? static_cast<double>(st.cacheHits) / static_cast<double>(st.cacheLookups) : 0.0,
        static_cast<unsigned long long>(st.cacheInserts), static_cast<unsigned long long>(st.cacheEvicted),
        static_cast<unsigned long long>(st.cacheErased), static_cast<double>(st.cachePeakBytes) / (1 << 20),
        st.decompositionWidth, static_cast<unsigned long long>(st.propagations),
        static_cast<unsigned long long>(st.skippedSplits));
    return 0;
}
