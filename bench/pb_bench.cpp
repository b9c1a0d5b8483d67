// Runs the optimisation of an OPB file with PB learning on or off and
// prints what cutting-planes analysis did: how many conflicts it analysed,
// how many PB constraints (and cardinalities) it learned, and how often it
// fell back to a clause (the cut was a clause, would pass the coefficient
// bound, or did not assert).
//
//   pb_bench FILE.opb [on|off]
//
// One line of figures per run; the answer and the optimum as the front end
// would print them.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/input.h"
#include "solver/parser_pb.h"
#include "solver/solver.h"

using namespace parvel;
using namespace parvel::solver;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pb_bench FILE.opb [on|off]\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    Input in(f);
    auto pb = ParseOPB(in);
    std::fclose(f);
    if (!pb) {
        std::fprintf(stderr, "%s: %s\n", argv[1], pb.error().message.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    auto s = Solver::New(*pb);
    if (argc > 2) s->setPBLearning(std::strcmp(argv[2], "off") != 0);
    const Result r = s->Optimal(nullptr, nullptr);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const PBLearnStats& st = s->pbLearnStats();
    std::printf(
        "%s: %s %lld  %.3f s  conflicts %lld  analysed %lld  learned PB %lld (card %lld)  "
        "fallback: clausal %lld overflow %lld not asserting %lld  asserted PB %lld  deleted %lld\n",
        argv[1], String(r.status).c_str(), static_cast<long long>(r.Weight), t,
        static_cast<long long>(s->stats().NbConflicts.load()), static_cast<long long>(st.analyses),
        static_cast<long long>(st.learnedPB), static_cast<long long>(st.learnedCard),
        static_cast<long long>(st.clausal), static_cast<long long>(st.overflow), static_cast<long long>(st.noAssert),
        static_cast<long long>(st.assertedPB), static_cast<long long>(st.deleted));
    return 0;
}
