// Placeholder model counting.
#include "cli/modes.h"

namespace parvel::cli {

void countModels(solver::Problem&, bool) {}

}  // namespace parvel::cli
