// One clear message when memory runs out.
//
// Allocation failure can strike in a reader, while the solver is built or
// deep inside a search on a worker thread. Rather than letting std::bad_alloc
// escape a thread (which aborts without a word), a process-wide new-handler
// prints "<context>: out of memory" on standard error and exits with status
// 1. The front end names what is being built by setting the context, e.g.
// `could not parse problem: could not parse DIMACS file "x.cnf"`.
//
// The same report covers memory failures that arrive as exceptions instead
// (std::bad_alloc thrown by hand, std::length_error, a thread that cannot
// be started), through a terminate handler; and the address space is
// capped at what the system can give, so that running out is a failed
// allocation rather than the kernel's silent kill of an overcommitted
// process.
#pragma once

#include <string>

namespace parvel {

// Installs the new-handler and the terminate handler and caps the address
// space. Call once from main, before any other thread starts.
void initOutOfMemoryHandler();

// Sets the text printed before ": out of memory". Safe to call from any thread.
void setOutOfMemoryContext(const std::string& context);

}  // namespace parvel
