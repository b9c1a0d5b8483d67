/*
 * Turns a model and a status into readable text, for messages and debugging output.
 */
#include "solver/types.h"

#include "platform/error.h"

namespace parvel::solver {

std::string Model::String() const {
    std::string out = "map[";
    bool first = true;
    for (size_t i = 0; i < size(); ++i) {
        if ((*this)[i] == 0) continue;
        if (!first) out += ' ';
        first = false;
        // Indices are 0-based, DIMACS numbers start at 1: levels 0, 3, -2 give "map[2:3 3:-2]".
        out += std::to_string(i + 1) + ":" + std::to_string((*this)[i]);
    }
    out += "]";
    return out;
}

std::string String(Status s) {
    switch (s) {
        case Status::Indet: return "INDETERMINATE";
        case Status::Sat: return "SAT";
        case Status::Unsat: return "UNSAT";
        case Status::Unit: return "UNIT";
        case Status::Many: return "MANY";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    fatal("invalid status");
}

}  // namespace parvel::solver
