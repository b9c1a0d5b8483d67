// Mode dispatch: `mus` first, then the extensions .bf and .wcnf, then .cnf
// and .opb, where `count` chooses counting over solving. Extensions are
// exact, case-sensitive suffixes of the path as typed. Every mode has the
// entry shape of entry.h; a failure comes back here and is printed once,
// in the frame of the stage that failed (failure.h).
#include "cli/frontend.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/entry.h"
#include "cli/modes.h"
#include "cli/options.h"
#include "explain/check.h"

#ifndef PARVEL_VERSION
#define PARVEL_VERSION "unknown"
#endif

namespace parvel::cli {
namespace {

constexpr std::string_view banner = "c parvel " PARVEL_VERSION "\n";

void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void err(std::string_view text) {
    std::fflush(stdout);  // keep the two streams in order on a terminal
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string syntaxLine(std::string_view program) {
    return "Syntax : " + std::string(program) + " [options] (file.cnf|file.wcnf|file.bf|file.opb)\n";
}

// The exit statuses of solver competitions: 10 satisfiable, 20
// unsatisfiable, 30 optimum found, 0 without an answer.
int competitionStatus(Answer answer) {
    switch (answer) {
        case Answer::satisfiable: return 10;
        case Answer::unsatisfiable: return 20;
        case Answer::optimum: return 30;
        case Answer::none: break;
    }
    return 0;
}

struct Mode {
    Entry entry;
    bool announce;  // prints "c solving <path>" before it starts
};

// `mus` first, whatever the extension, then by extension; .cnf, .opb and
// everything else go to the entry that reads problems or refuses the file.
const Mode& chooseMode(const Job& job) {
    static constexpr Mode mus{extractMUS, false};
    static constexpr struct {
        std::string_view suffix;
        Mode mode;
    } byExtension[] = {
        {".bf", {parseAndSolveBF, true}},
        {".wcnf", {parseAndSolveWCNF, true}},
    };
    static constexpr Mode problem{parseAndSolve, true};
    if (job.options[optMus]) return mus;
    for (const auto& row : byExtension) {
        if (hasExtension(job.path, row.suffix)) return row.mode;
    }
    return problem;
}

}  // namespace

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
    Answer answer = Answer::none;
    const Job job{opt.files[0], opt, answer};
    const Mode& mode = chooseMode(job);
    if (mode.announce) {
        out("c solving " + job.path + "\n");
        // Announced at once, also on a pipe or into a file: whoever reads the
        // output line by line sees the run start, not only its end.
        std::fflush(stdout);
    }
    const Outcome failed = mode.entry(job);
    if (!failed) return opt[optCompetition] ? competitionStatus(answer) : 0;
    err(message(*failed, job.path));
    if (explain::abandonedWorkers() > 0) {
        // A solving worker is still searching with nobody to read its
        // certificate: end here rather than run static destructors under it.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return 1;
}

}  // namespace parvel::cli
