// Translation of formulas into clauses, and solving.
//
// A formula is brought into negation normal form, whose conjunctions at the
// top are split into their clauses; each conjunction that stands directly
// in a disjunction gets an auxiliary variable d that takes its place in the
// disjunction, and each clause of the conjunction's operands is weakened by
// not(d). Only that direction is encoded: in a normal form every such
// conjunction occurs positively, so the clauses are satisfiable exactly
// when the formula is, and every model of the clauses satisfies the formula.
//
// Variables are numbered 1, 2, ... in the order the translation meets them,
// auxiliaries included, an auxiliary being numbered when its conjunction is
// met, before the conjunction's operands are translated.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bf/formula.h"
#include "platform/error.h"
#include "solver/types.h"

namespace parvel::bf {

using Clauses = std::vector<std::vector<int64_t>>;

// What a translation may build before it gives up with an error rather than
// exhausting memory.
struct CnfLimits {
    uint64_t maxNormalFormSize = uint64_t{1} << 28;  // see normalForm
    uint64_t maxLiterals = uint64_t{1} << 28;        // all clauses, one more per clause
    int64_t maxVars = solver::maxNbVars;             // the solver's literal coding
};

// The variable tables of one translation. Every variable met as a literal
// (user variables, and the line and column variables of exactly-one sets)
// is reported with the solution; the auxiliaries of conjunctions are only
// counted.
class Vars {
public:
    struct Entry {
        Name name;
        bool dummy;
        int64_t number;
    };

    // The signed number of a `lit`: a new number the first time its variable
    // is met, negated when the literal is. 0 once the variable limit is
    // passed (`overflow` tells).
    int64_t litValue(const Formula& lit);
    // A new auxiliary variable's number (0 past the limit).
    int64_t dummy();

    int64_t nbVars() const { return nbVars_; }
    bool overflow() const { return overflow_; }
    // The reported variables, in the order of their numbers.
    const std::vector<Entry>& reported() const { return reported_; }

    explicit Vars(int64_t maxVars = solver::maxNbVars) : maxVars_(maxVars) {}

private:
    struct Key {
        std::string_view name;
        bool dummy;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return std::hash<std::string_view>{}(k.name) ^ (k.dummy ? 0x9e37 : 0); }
    };

    int64_t newNumber();
    int64_t* findIdentity(uintptr_t key);
    void addIdentity(uintptr_t key, int64_t number);

    int64_t maxVars_;
    int64_t nbVars_ = 0;
    bool overflow_ = false;
    std::vector<Entry> reported_;
    // By name text and flag; the keys view the names held in `reported_`.
    std::unordered_map<Key, int64_t, KeyHash> byName_;
    // By name storage and flag: names shared between literals (the parser
    // gives each name one storage) are found without hashing their text,
    // in an open-addressing table (key 0 marks a free slot). Every literal
    // of the formula is looked up here, so one probe per lookup matters.
    std::vector<std::pair<uintptr_t, int64_t>> identities_;
    size_t nbIdentities_ = 0;
};

struct Cnf {
    Vars vars;
    Clauses clauses;
};

// The clauses of a normal form `f` (see normalForm), over `vars`.
Expected<Clauses> cnfRec(const Formula& f, Vars& vars, const CnfLimits& limits = {});
// The translation of any formula.
Expected<Cnf> asCnf(const Formula& f, const CnfLimits& limits = {});
// Solves the clauses: the value of every reported variable by name, or
// nothing when they are unsatisfiable.
std::optional<Assignment> solve(Cnf cnf);
// asCnf and solve.
Expected<std::optional<Assignment>> Solve(const Formula& f, const CnfLimits& limits = {});

}  // namespace parvel::bf
