// The command-line front end: options, mode dispatch, error messages and
// exit statuses.
#pragma once

namespace parvel::cli {

// The whole command-line behaviour; returns the exit status.
int run(int argc, char** argv);

}  // namespace parvel::cli
