// Times the readers and the root simplification.
//
//   read_bench FILE.cnf             reading and simplification of a file
//   read_bench FILE.opb | FILE.wcnf the OPB and WCNF readers
//   read_bench --mus FILE.cnf       the clause-set reader of MUS extraction
//
// Any file may be compressed (.gz, .xz, .bz2), and is then read through
// its decompressor as parvel reads it.
//   read_bench --chain N            simplify2 alone on an N-clause chain
//   read_bench --chain-passes N     the same chain, plain repeated passes
//
// The chain is x1, ~x1|x2, ..., ~x(N-1)|xN written in reverse, so that
// every full pass finds exactly one new unit: plain passes take N^2/2 clause
// visits, the selective passes about N. One line of figures per run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "explain/parser.h"
#include "formats/dimacs.h"
#include "formats/opb.h"
#include "maxsat/relaxation.h"
#include "platform/input_file.h"

using namespace parvel;
using namespace parvel::solver;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

Problem reverseChain(int n) {
    Problem pb;
    pb.NbVars = n;
    pb.model = Model(static_cast<size_t>(n), 0);
    pb.Clauses.reserve(static_cast<size_t>(n));
    for (int v = n - 1; v >= 1; --v) pb.Clauses.push_back(Clause::NewClause({IntToLit(-v), IntToLit(v + 1)}));
    pb.Clauses.push_back(Clause::NewClause({IntToLit(1)}));
    return pb;
}

int chain(int n, bool plainPasses) {
    auto built = std::chrono::steady_clock::now();
    Problem pb = reverseChain(n);
    const double buildTime = seconds(built);
    const auto start = std::chrono::steady_clock::now();
    if (plainPasses) {
        pb.simplify2Passes();
    } else {
        pb.simplify2();
    }
    const double t = seconds(start);
    std::printf("chain %d clauses (%s): simplify2 %.3f s (build %.3f s), %zu units, status %s\n", n,
                plainPasses ? "plain passes" : "selective passes", t, buildTime, pb.Units.size(),
                String(pb.status).c_str());
    return pb.Units.size() == static_cast<size_t>(n) && pb.status == Sat ? 0 : 1;
}

int file(const char* path) {
    const auto start = std::chrono::steady_clock::now();
    auto f = InputFile::open(path);
    if (!f) {
        std::fprintf(stderr, "%s\n", f.error().message.c_str());
        return 1;
    }
    auto pb = ParseCNF((*f)->input());
    const double t = seconds(start);
    if (!pb) {
        std::fprintf(stderr, "%s: %s\n", path, pb.error().message.c_str());
        return 1;
    }
    std::printf("%s: read+simplify %.3f s, %lld vars, %zu clauses left, %zu units, status %s\n", path, t,
                static_cast<long long>(pb->NbVars), pb->Clauses.size(), pb->Units.size(), String(pb->status).c_str());
    return 0;
}

// The line-based readers: OPB, WCNF (read and relaxed) and the clause-set
// reader of MUS extraction (`mus` true).
int lineFile(const char* path, bool mus) {
    const auto start = std::chrono::steady_clock::now();
    auto f = InputFile::open(path);
    if (!f) {
        std::fprintf(stderr, "%s\n", f.error().message.c_str());
        return 1;
    }
    const std::string_view format = withoutCompression(path);
    std::string what;
    Error err;
    bool ok = true;
    if (mus) {
        auto pb = explain::ParseCNF((*f)->input());
        ok = pb.ok();
        if (ok) what = std::to_string(pb->Clauses.size()) + " clauses";
        else err = pb.error();
    } else if (format.ends_with(".opb")) {
        auto pb = ParseOPB((*f)->input());
        ok = pb.ok();
        if (ok) what = std::to_string(pb->Clauses.size()) + " constraints left";
        else err = pb.error();
    } else {
        auto r = maxsat::readWCNF((*f)->input());
        ok = r.ok();
        if (ok) what = std::to_string(r->clauses.size()) + " relaxed clauses";
        else err = r.error();
    }
    const double t = seconds(start);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", path, err.message.c_str());
        return 1;
    }
    std::printf("%s: read %.3f s, %s\n", path, t, what.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--chain") return chain(std::atoi(argv[2]), false);
    if (argc == 3 && std::string(argv[1]) == "--chain-passes") return chain(std::atoi(argv[2]), true);
    if (argc == 3 && std::string(argv[1]) == "--mus") return lineFile(argv[2], true);
    if (argc == 2) {
        const std::string_view format = withoutCompression(argv[1]);
        if (format.ends_with(".opb") || format.ends_with(".wcnf")) return lineFile(argv[1], false);
        return file(argv[1]);
    }
    std::fprintf(stderr, "usage: %s FILE[.gz|.xz|.bz2] | --mus FILE.cnf | --chain N | --chain-passes N\n", argv[0]);
    return 2;
}
