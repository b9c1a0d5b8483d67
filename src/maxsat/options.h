// How the MaxSAT solver searches for an optimum.
#pragma once

#include <cstdint>

namespace parvel::maxsat {

enum class Strategy : uint8_t {
    // Lower bounds from unsatisfiable cores of the soft clauses (OLL with
    // totalizers, stratified by weight), in turns with improving from
    // above; every model found on the way reported when it improves on the
    // best.
    cores,
    // Improving from above only: the engine's optimisation, one "cost
    // below the best" constraint per model.
    improving,
};

// How the bound "at most b of a core's softs are violated" is built
// (totalizer.h): one PB constraint per bound, or a totalizer's clauses.
enum class Encoding : uint8_t { counters, clauses };

struct Options {
    Strategy strategy = Strategy::cores;
    // Conflicts of the first turn of the core-guided search; the search
    // from above then gets a `linearShare`-th of that, and both double
    // every round.
    int64_t phaseConflicts = 20000;
    int64_t linearShare = 8;
    // Where every constraint needs at least this many softs holding
    // together to break (knapsack-like objectives: a capacity limits many
    // weighted items), cores come large and slowly while models improve
    // fast: the search from above then goes first and gets as many
    // conflicts as the core-guided search. 0 keeps the turns as above.
    int64_t largeCores = 5;
    // Conflicts allowed to one search that shrinks a core or tests a
    // larger bound on a new cardinality; a search that runs out leaves the
    // core or the bound as it is.
    int64_t probeConflicts = 1000;
    // Conflicts allowed to all the shrinking searches of one core. Large
    // cores of weighted problems (random MaxSAT, vertex covers) shrink by
    // one refuted search per literal dropped, and with a larger budget
    // those searches took most of the run; small cores that do not shrink
    // spend it in searches that run out.
    int64_t minimiseConflicts = 5000;
    Encoding bounds = Encoding::counters;
};

}  // namespace parvel::maxsat
