// Placeholder front end.
#include "cli/frontend.h"

namespace parvel::cli {

int run(int, char**) { return 0; }

}  // namespace parvel::cli
