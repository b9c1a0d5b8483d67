// Placeholder MUS mode.
#include "cli/modes.h"

namespace parvel::cli {

int extractMUS(const std::string&) { return 1; }

}  // namespace parvel::cli
