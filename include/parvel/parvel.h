// parvel's C++ interface: an incremental SAT solver, and the solving of a
// problem file (DIMACS .cnf, pseudo-boolean .opb, weighted MaxSAT .wcnf)
// as the command line solves it.
//
//     parvel::Solver s;
//     s.addClause({1, 2});
//     s.addClause({-1, 2});
//     s.assume(-2);
//     if (s.solve() == parvel::Answer::unsatisfiable && s.failed(-2)) { ... }
//     s.solve();           // assumptions last for one solve only
//     int v = s.value(2);  // 2: true in the model found
//
// Literals are DIMACS numbers: variable v >= 1 as v, its negation as -v.
// The solver is the one behind <parvel/ipasir.h>; what that header says of
// states, variables and callbacks holds here too. Link with parvel::parvel
// (CMake) or pkg-config's parvel; C++20 is required.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "export.h"

namespace parvel {

namespace api {
class Incremental;
}

// What a search established, with the exit codes of solver competitions.
enum class Answer : int { unknown = 0, satisfiable = 10, unsatisfiable = 20 };

class PARVEL_API Solver {
public:
    Solver();
    ~Solver();
    Solver(Solver&&) noexcept;
    Solver& operator=(Solver&&) noexcept;

    // Adds a clause for every later solve (repeats merged, tautologies
    // dropped, the empty clause makes the formula unsatisfiable).
    void addClause(std::span<const int> lits);
    void addClause(std::initializer_list<int> lits) { addClause(std::span<const int>(lits.begin(), lits.size())); }
    // Assumes `lit` for the next solve only.
    void assume(int lit);
    Answer solve();
    // After satisfiable: lit when true, -lit when false, 0 for a variable
    // never mentioned. Otherwise 0.
    int value(int lit) const;
    // After unsatisfiable: whether the assumption `lit` is part of the reason.
    bool failed(int lit) const;
    // Polled at restarts and every few thousand conflicts; non-zero stops
    // the solve, which answers unknown. Null removes it.
    void setTerminate(int (*terminate)(void* data), void* data);
    // Receives every learned clause of at most `maxLength` literals,
    // zero-terminated, during the call only. Null removes it.
    void setLearn(int maxLength, void (*learn)(void* data, int* clause), void* data);

private:
    std::unique_ptr<api::Incremental> impl_;
};

// A file that cannot be opened or read; `what()` is the message the
// command line prints for it, e.g. "could not parse DIMACS file "x.cnf":
// ...".
class PARVEL_API ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The outcome of solving a problem file.
struct Result {
    Answer answer = Answer::unknown;
    // Entry i is the value of variable i+1; empty unless satisfiable.
    std::vector<bool> model;
    // For .opb and .wcnf files: the cost of the model, which is the
    // optimum when `answer` is satisfiable (0 without an objective).
    int64_t cost = 0;
};

// Reads the file (chosen by its extension .cnf, .opb or .wcnf, as the
// command line does) and solves it, minimising its objective when it has
// one. Throws ReadError when the file cannot be opened or read.
PARVEL_API Result solveFile(const std::string& path);

}  // namespace parvel
