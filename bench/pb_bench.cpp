// Runs the optimisation of an OPB file with PB learning on or off and
// prints what cutting-planes analysis did: how many conflicts it analysed,
// how many PB constraints (and cardinalities) it learned, and how often it
// fell back to a clause (the cut was a clause, would pass the coefficient
// bound, or did not assert), how often its learned constraints were
// visited and how much that yielded, and how often (and for how many
// conflicts) cuts were suspended for a poor yield.
//
//   pb_bench FILE.opb [on|off]
//
// One line of figures per run; the answer and the optimum as the front end
// would print them.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "formats/opb.h"
#include "platform/input.h"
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
    auto ll = [](int64_t x) { return static_cast<long long>(x); };
    std::printf(
        "%s: %s %lld  %.3f s  conflicts %lld  analysed %lld  learned PB %lld (card %lld)  "
        "fallback: clausal %lld overflow %lld not asserting %lld  asserted PB %lld  deleted %lld  "
        "learned PB visits %lld useful %lld  suspended %lld (conflicts %lld)\n",
        argv[1], String(r.status).c_str(), ll(r.Weight), t, ll(s->stats().NbConflicts.load()), ll(st.analyses),
        ll(st.learnedPB), ll(st.learnedCard), ll(st.clausal), ll(st.overflow), ll(st.noAssert), ll(st.assertedPB),
        ll(st.deleted), ll(st.visits), ll(st.useful), ll(st.suspended), ll(st.skipped));
    return 0;
}
