// Placeholder MaxSAT mode.
#include "cli/modes.h"

namespace parvel::cli {

Expected<void> parseAndSolveWCNF(const std::string&, bool) { return Error("wcnf files are not supported yet"); }

}  // namespace parvel::cli
