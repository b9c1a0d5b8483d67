// The command-line front end: options, choice of mode, error messages and
// exit statuses.
//
// Exit statuses: 0 after any completed run whatever the answer, and after
// help; 1 after a wrong number of file arguments or any failure to open,
// read or process the file (one message on standard error); 2 after an
// option the parser rejects.
#pragma once

namespace parvel::cli {

// The whole command-line behaviour; returns the exit status.
int run(int argc, char** argv);

}  // namespace parvel::cli
