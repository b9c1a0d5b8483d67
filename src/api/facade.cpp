// The C++ interface of parvel/parvel.h: the incremental solver's methods
// forward to the solver behind the C interface; `solveFile` reads a file
// with the reader its extension names and runs the same solving service as
// the command line.
#include <memory>

#include "api/incremental.h"
#include "formats/dimacs.h"
#include "formats/opb.h"
#include "maxsat/relaxation.h"
#include "parvel/parvel.h"
#include "platform/input.h"
#include "platform/input_file.h"
#include "platform/quote.h"

namespace parvel {

Solver::Solver() : impl_(std::make_unique<api::Incremental>()) {}
// Defaulted here, not in the header, because destroying the `unique_ptr` needs the complete
// `Incremental`, which the header only declares.
Solver::~Solver() = default;
Solver::Solver(Solver&&) noexcept = default;
// The moved-from solver is left with a null `impl_`, which the other methods dereference without a
// check: it may only be destroyed or assigned to again.
Solver& Solver::operator=(Solver&&) noexcept = default;

void Solver::addClause(std::span<const int> lits) {
    for (const int l : lits) {
        // A 0 would end the clause early: {1, 0, 2} must give the one clause 1 2, not the clauses
        // 1 and 2.
        if (l != 0) impl_->add(l);
    }
    // Ends the clause. With no literals before it, this adds the empty clause and the formula is
    // unsatisfiable from then on.
    impl_->add(0);
}

void Solver::assume(int lit) { impl_->assume(lit); }
// The cast holds because `Answer` has the same numbers, 0, 10 and 20, as the answers of
// `Incremental::solve`.
Answer Solver::solve() { return static_cast<Answer>(impl_->solve()); }
int Solver::value(int lit) const { return impl_->val(lit); }
bool Solver::failed(int lit) const { return impl_->failed(lit); }
void Solver::setTerminate(int (*terminate)(void*), void* data) { impl_->setTerminate(data, terminate); }
void Solver::setLearn(int maxLength, void (*learn)(void*, int*), void* data) {
    impl_->setLearn(data, maxLength, learn);
}

namespace {

// The format is the extension before a compression suffix, as on the
// command line.
bool endsWith(const std::string& path, std::string_view suffix) {
    const std::string_view s = withoutCompression(path);
    // The size is compared first, since the unsigned subtraction would wrap for a path shorter
    // than the suffix.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A status other than Sat or Unsat leaves the defaults: unknown, an empty model, cost 0.
Result fromEngine(const solver::Result& r) {
    Result out;
    if (r.status == solver::Sat) {
        out.answer = Answer::satisfiable;
        out.model = r.Model;
        out.cost = r.Weight;
    } else if (r.status == solver::Unsat) {
        out.answer = Answer::unsatisfiable;
    }
    return out;
}

}  // namespace

Result solveFile(const std::string& path) {
    auto file = InputFile::open(path);
    if (!file) throw ReadError("could not open " + quote(path) + ": " + file.error().message);
    Input& in = (*file)->input();
    if (endsWith(path, ".wcnf")) {
        auto maxsat = maxsat::ParseWCNF(in);
        // Gives up the input before the long search; `in` dangles from here on.
        file->reset();
        if (!maxsat) throw ReadError("could not parse wcnf content: " + maxsat.error().message);
        return fromEngine((*maxsat)->Optimal(nullptr, nullptr));
    }
    // Starts out as an error, so that a path matching neither extension below reaches the throw
    // with this message.
    Expected<solver::Problem> pb = Error("invalid file format for " + quote(path));
    if (endsWith(path, ".cnf")) {
        pb = solver::ParseCNF(in);
        if (!pb) pb = Error("could not parse DIMACS file " + quote(path) + ": " + pb.error().message);
    } else if (endsWith(path, ".opb")) {
        pb = solver::ParseOPB(in);
        if (!pb) pb = Error("could not parse OPB file " + quote(path) + ": " + pb.error().message);
    }
    file->reset();
    if (!pb) throw ReadError(pb.error().message);
    auto s = solver::Solver::New(*pb);
    return fromEngine(s->Optimal(nullptr, nullptr));
}

}  // namespace parvel
