// Placeholder formula mode.
#include "cli/modes.h"

namespace parvel::cli {

Expected<void> parseAndSolveBF(const std::string&) { return Error("formula files are not supported yet"); }

}  // namespace parvel::cli
