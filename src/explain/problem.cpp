// The clause set as written: its text, and unit propagation over it.
#include "explain/problem.h"

#include <algorithm>

#include "explain/numbering.h"
#include "explain/propagation.h"

namespace parvel::explain {

Problem::Problem() = default;

Problem::~Problem() { delete checker_; }

// The copy's checker_ stays null by its default initialiser: two problems holding one pointer
// would both delete it.
Problem::Problem(const Problem& other)
    : Clauses(other.Clauses),
      NbVars(other.NbVars),
      nbClauses(other.nbClauses),
      units(other.units),
      tagged(other.tagged) {}

Problem& Problem::operator=(const Problem& other) {
    // Copying into a temporary first means that a failed allocation leaves this problem untouched;
    // the move then deletes the old propagation state.
    if (this != &other) *this = Problem(other);
    return *this;
}

Problem::Problem(Problem&& other) noexcept
    : Clauses(std::move(other.Clauses)),
      NbVars(other.NbVars),
      nbClauses(other.nbClauses),
      units(std::move(other.units)),
      tagged(std::move(other.tagged)),
      checker_(other.checker_) {
    other.checker_ = nullptr;
}

Problem& Problem::operator=(Problem&& other) noexcept {
    if (this != &other) {
        Clauses = std::move(other.Clauses);
        NbVars = other.NbVars;
        nbClauses = other.nbClauses;
        units = std::move(other.units);
        tagged = std::move(other.tagged);
        delete checker_;
        checker_ = other.checker_;
        other.checker_ = nullptr;
    }
    return *this;
}

Problem::Checker& Problem::checker() {
    if (checker_ == nullptr) checker_ = new Checker();
    checker_->sync(*this);
    return *checker_;
}

std::string Problem::CNF() const {
    // nbClauses may exceed the list, or fall short of it while certificate clauses stand behind
    // the problem proper, so the smaller count bounds the loop.
    const size_t n = std::min(Clauses.size(), static_cast<size_t>(std::max<int64_t>(nbClauses, 0)));
    std::string out = "p cnf " + std::to_string(NbVars) + " " + std::to_string(nbClauses);
    for (size_t i = 0; i < n; ++i) {
        out += '\n';
        for (int64_t lit : Clauses[i]) {
            out += std::to_string(lit);
            out += ' ';
        }
        out += '0';
    }
    return out;
}

void Problem::restore() {
    const auto n = static_cast<size_t>(std::max<int64_t>(nbClauses, 0));
    if (Clauses.size() > n) Clauses.resize(n);
}

int64_t Problem::declaredVars() const {
    int64_t n = NbVars;
    const size_t m = std::min(Clauses.size(), static_cast<size_t>(std::max<int64_t>(nbClauses, 0)));
    for (size_t i = 0; i < m; ++i) {
        for (int64_t lit : Clauses[i]) n = std::max(n, varOf(lit));
    }
    return n;
}

// Syncing comes first because it may renumber the variables and so change what index returns. The
// values found stay in units even after a conflict, so a caller that wants a fresh start must
// reset units itself.
bool Problem::unsat() {
    Checker& ck = checker();
    for (const auto& [var, val] : units) {
        const int32_t v = ck.index.index(var);
        // A variable without an index occurs in no clause, so its value cannot matter here.
        if (v >= 0 && val != 0) ck.setInitial(v, val > 0 ? 1 : -1);
    }
    // Flags already set survive the resize, so tags add up from call to call.
    tagged.resize(static_cast<size_t>(std::max<int64_t>(nbClauses, 0)), false);
    const bool conflict = ck.propagate(tagged, tagged.size());
    for (int32_t v : ck.trail) units[ck.index.var(v)] = ck.value[static_cast<size_t>(v)];
    // The loop above reads the values through the trail, so they are forgotten only now; the next
    // check needs them all back at 0.
    ck.clear();
    return conflict;
}

}  // namespace parvel::explain
