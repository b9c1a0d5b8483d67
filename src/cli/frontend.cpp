// Mode dispatch: `mus` first, then the extensions .bf and .wcnf, then .cnf
// and .opb, where `count` chooses counting over solving. Extensions are
// exact, case-sensitive suffixes of the path as typed.
#include "cli/frontend.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "cli/options.h"
#include "platform/input.h"
#include "platform/oom.h"
#include "platform/quote.h"
#include "platform/text.h"
#include "solver/parser.h"
#include "solver/parser_pb.h"

#ifndef PARVEL_VERSION
#define PARVEL_VERSION "unknown"
#endif

namespace parvel::cli {
namespace {

constexpr std::string_view banner = "c parvel " PARVEL_VERSION "\n";

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void err(std::string_view text) {
    std::fflush(stdout);  // keep the two streams in order on a terminal
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string syntaxLine(std::string_view program) {
    return "Syntax : " + std::string(program) + " [options] (file.cnf|file.wcnf|file.bf|file.opb)\n";
}

}  // namespace

Expected<ParsedProblem> parse(const std::string& path) {
    auto file = openFile(path);
    if (!file) return wrap("could not open " + quote(path), file.error());
    Input in(file->get());
    if (endsWith(path, ".cnf")) {
        setOutOfMemoryContext("could not parse problem: could not parse DIMACS file " + quote(path));
        auto pb = solver::ParseCNF(in);
        if (!pb) return wrap("could not parse DIMACS file " + quote(path), pb.error());
        return ParsedProblem{std::move(*pb), printDecisionResults};
    }
    if (endsWith(path, ".opb")) {
        setOutOfMemoryContext("could not parse problem: could not parse OPB file " + quote(path));
        auto pb = solver::ParseOPB(in);
        if (!pb) return wrap("could not parse OPB file " + quote(path), pb.error());
        return ParsedProblem{std::move(*pb), printOptimizationResults};
    }
    return Error("invalid file format for " + quote(path));
}

int run(int argc, char** argv) {
    const std::string_view program = argc > 0 ? argv[0] : "";
    ParsedArgs args = parseArgs(argc, argv);
    if (args.stop) {
        err(args.message);
        return args.status;
    }
    const Options& opt = args.options;
    if (opt[optHelp]) {
        out(banner);
        out(syntaxLine(program));
        err(optionList());
        return 0;
    }
    if (opt.files.size() != 1) {
        out(banner);
        err(syntaxLine(program));
        err(optionList());
        return 1;
    }
    const std::string& path = opt.files[0];

    if (opt[optMus]) {
        setOutOfMemoryContext("could not extract subset");
        return extractMUS(path);
    }
    out("c solving " + path + "\n");
    // Announced at once, also on a pipe or into a file: whoever reads the
    // output line by line sees the run start, not only its end.
    std::fflush(stdout);

    if (endsWith(path, ".bf")) {
        setOutOfMemoryContext("could not parse formula");
        if (auto r = parseAndSolveBF(path); !r) {
            err("could not parse formula: " + r.error().message + "\n");
            return 1;
        }
        return 0;
    }
    if (endsWith(path, ".wcnf")) {
        setOutOfMemoryContext("could not parse MAXSAT file " + quote(path));
        if (auto r = parseAndSolveWCNF(path, opt[optVerbose]); !r) {
            // This message has no line break.
            err("could not parse MAXSAT file " + quote(path) + ": " + r.error().message);
            return 1;
        }
        return 0;
    }
    auto parsed = parse(path);
    if (!parsed) {
        err("could not parse problem: " + parsed.error().message + "\n");
        return 1;
    }
    setOutOfMemoryContext("could not solve " + quote(path));
    if (opt[optCount]) {
        countModels(parsed->problem, opt[optVerbose]);
    } else {
        solve(parsed->problem, opt[optVerbose], opt[optCertified], parsed->printer);
    }
    return 0;
}

}  // namespace parvel::cli
