// The command-line front end: options, choice of mode, error messages and
// exit statuses.
//
// Exit statuses: 0 after any completed run whatever the answer, and after
// help; 1 after a wrong number of file arguments or any failure to open,
// read or process the file (one message on standard error); 2 after an
// option the parser rejects.
#pragma once

#include <string>

#include "cli/modes.h"
#include "platform/error.h"
#include "solver/problem.h"

namespace parvel::cli {

// The whole command-line behaviour; returns the exit status.
int run(int argc, char** argv);

// A .cnf or .opb file read into a problem, with the printer its results
// need.
struct ParsedProblem {
    solver::Problem problem;
    PrintFn printer = nullptr;
};

// Opens `path` and reads it with the reader its extension names. The file
// is opened first, so a missing file is reported as such whatever its name.
Expected<ParsedProblem> parse(const std::string& path);

}  // namespace parvel::cli
