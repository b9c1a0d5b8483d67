// Placeholder model enumeration.
#include "solver/solver.h"

namespace parvel::solver {

int64_t Solver::Enumerate(Chan<std::vector<bool>>* models, StopChan*) {
    if (models) models->close();
    return 0;
}

}  // namespace parvel::solver
