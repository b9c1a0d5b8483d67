// Placeholder OPB reader.
#include "solver/parser_pb.h"

namespace parvel::solver {

Expected<Problem> ParseOPB(Input&) { return Error("not implemented"); }

}  // namespace parvel::solver
