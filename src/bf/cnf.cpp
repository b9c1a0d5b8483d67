// The clause translation of normal forms, and solving the clauses.
//
// The translation walks the normal form with an explicit stack. Two
// vectors carry the context of the frames: `lits` stacks the literal lists
// of the open disjunctions, and `suffix` the negated auxiliaries of the
// conjunctions that enclose the current point, outermost first. A clause
// is its own literals followed by that suffix, innermost auxiliary first.
#include "bf/cnf.h"

#include <algorithm>
#include <string>

#include "solver/slice.h"
#include "solver/solver.h"

namespace parvel::bf {

int64_t Vars::newNumber() {
    if (nbVars_ >= maxVars_) {
        overflow_ = true;
        return 0;
    }
    return ++nbVars_;
}

namespace {

size_t mix(uintptr_t key) {
    uint64_t x = key;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<size_t>(x);
}

}  // namespace

int64_t* Vars::findIdentity(uintptr_t key) {
    if (identities_.empty()) return nullptr;
    const size_t mask = identities_.size() - 1;
    for (size_t i = mix(key) & mask;; i = (i + 1) & mask) {
        if (identities_[i].first == key) return &identities_[i].second;
        if (identities_[i].first == 0) return nullptr;
    }
}

void Vars::addIdentity(uintptr_t key, int64_t number) {
    if (2 * (nbIdentities_ + 1) > identities_.size()) {
        std::vector<std::pair<uintptr_t, int64_t>> old(std::max<size_t>(64, 2 * identities_.size()));
        old.swap(identities_);
        nbIdentities_ = 0;
        for (const auto& [k, v] : old) {
            if (k != 0) addIdentity(k, v);
        }
    }
    const size_t mask = identities_.size() - 1;
    size_t i = mix(key) & mask;
    while (identities_[i].first != 0) i = (i + 1) & mask;
    identities_[i] = {key, number};
    ++nbIdentities_;
}

int64_t Vars::litValue(const Formula& lit) {
    const Name& name = lit.nameRef();
    const bool dummy = lit.dummy();
    // Names are at least 8-byte aligned: the low bit is free for the flag.
    const auto identity = reinterpret_cast<uintptr_t>(name.identity()) | (dummy ? 1 : 0);
    int64_t number = 0;
    if (name.identity()) {
        if (const int64_t* known = findIdentity(identity)) number = *known;
    }
    if (number == 0) {
        auto it = byName_.find(Key{name.view(), dummy});
        if (it != byName_.end()) {
            number = it->second;
        } else {
            number = newNumber();
            if (number == 0) return 0;
            reported_.push_back({name, dummy, number});
            byName_.emplace(Key{reported_.back().name.view(), dummy}, number);
        }
        if (name.identity()) addIdentity(identity, number);
    }
    return lit.isSigned() ? -number : number;
}

// Auxiliaries are never looked up again (each conjunction has its own), so
// they only take a number; their names, "dummy-N", would never be read.
int64_t Vars::dummy() { return newNumber(); }

Expected<Clauses> cnfRec(const Formula& f, Vars& vars, const CnfLimits& limits) {
    Clauses out;
    uint64_t size = 0;  // literals, plus one per clause
    std::vector<int64_t> suffix;
    std::vector<int64_t> lits;
    struct Frame {
        const Formula* f;
        uint32_t next;
        bool isOr;
        bool weakens;      // a conjunction in a disjunction: pushed one suffix literal
        size_t litsStart;  // a disjunction: where its literal list starts in `lits`
    };
    std::vector<Frame> stack;
    bool tooLarge = false;

    auto emit = [&](const int64_t* own, size_t n) {
        size += n + suffix.size() + 1;
        if (size > limits.maxLiterals) {
            tooLarge = true;
            return;
        }
        std::vector<int64_t> clause;
        clause.reserve(n + suffix.size());
        clause.insert(clause.end(), own, own + n);
        clause.insert(clause.end(), suffix.rbegin(), suffix.rend());
        out.push_back(std::move(clause));
    };
    // The translation of `g` where it stands, in the current context.
    auto dispatch = [&](const Formula& g) {
        switch (g.kind()) {
            case Kind::Lit: {
                const int64_t x = vars.litValue(g);
                emit(&x, 1);
                return;
            }
            case Kind::And: stack.push_back({&g, 0, false, false, 0}); return;
            case Kind::Or: stack.push_back({&g, 0, true, false, lits.size()}); return;
            case Kind::TrueConst: return;
            case Kind::FalseConst: emit(nullptr, 0); return;
            default: fatal("invalid NNF formula");
        }
    };
    auto failure = [&]() -> Error {
        if (vars.overflow()) return Error("formula needs more than " + std::to_string(limits.maxVars) + " variables");
        return Error("formula too large: its clauses need more than " + std::to_string(limits.maxLiterals) +
                     " literals");
    };

    dispatch(f);
    while (!stack.empty()) {
        if (tooLarge || vars.overflow()) return failure();
        Frame& top = stack.back();
        const auto ops = top.f->operands();
        if (top.next == ops.size()) {
            if (top.isOr) {
                emit(lits.data() + top.litsStart, lits.size() - top.litsStart);
                lits.resize(top.litsStart);
            } else if (top.weakens) {
                suffix.pop_back();
            }
            stack.pop_back();
            continue;
        }
        const Formula& op = ops[top.next++];
        if (!top.isOr) {
            dispatch(op);  // may grow the stack: `top` is not used after this
            continue;
        }
        switch (op.kind()) {
            case Kind::Lit: lits.push_back(vars.litValue(op)); break;
            case Kind::And: {
                const int64_t d = vars.dummy();
                lits.push_back(d);
                suffix.push_back(-d);
                stack.push_back({&op, 0, false, true, 0});
                break;
            }
            default: fatal("unexpected or in or");
        }
    }
    if (tooLarge || vars.overflow()) return failure();
    return out;
}

Expected<Cnf> asCnf(const Formula& f, const CnfLimits& limits) {
    auto nf = normalForm(f, limits.maxNormalFormSize);
    if (!nf) return nf.error();
    Cnf cnf{Vars(limits.maxVars), {}};
    auto clauses = cnfRec(nf.value(), cnf.vars, limits);
    if (!clauses) return clauses.error();
    cnf.clauses = std::move(clauses.value());
    return cnf;
}

std::optional<Assignment> solve(Cnf cnf) {
    solver::Problem problem = solver::ParseSlice(cnf.clauses);
    Clauses().swap(cnf.clauses);  // the solver has its own copy
    // One model or none, and nothing added later: variables may be
    // eliminated (the model is extended back over them).
    solver::Options options;
    options.elim = true;
    auto s = solver::Solver::New(problem, options);
    if (s->Solve() != solver::Sat) return std::nullopt;
    const std::vector<bool> model = s->Model();
    Assignment result;
    result.reserve(cnf.vars.reported().size());
    for (const Vars::Entry& e : cnf.vars.reported()) {
        const auto k = static_cast<size_t>(e.number - 1);
        result[std::string(e.name.view())] = k < model.size() && model[k];
    }
    return result;
}

Expected<std::optional<Assignment>> Solve(const Formula& f, const CnfLimits& limits) {
    auto cnf = asCnf(f, limits);
    if (!cnf) return cnf.error();
    return solve(std::move(cnf.value()));
}

}  // namespace parvel::bf
