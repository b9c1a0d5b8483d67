// Propositional formulas over named variables.
//
// A `Formula` is a handle on an immutable node of one of seven kinds:
// `variable`, `lit`, `not`, `and`, `or`, and the two constants. Nodes are
// reference counted and may be shared by any number of parents (`Eq` places
// each operand twice); nothing ever modifies a node after it is built.
//
// Formulas read from files nest as deep as the file is long (a chain of n
// operands is n levels of two-operand nodes), so no operation here recurses
// over the tree: printing, evaluation, normalisation and even the release
// of a tree walk it with explicit work stacks on the heap.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error.h"

namespace parvel::bf {

enum class Kind : uint8_t { Variable, Lit, Not, And, Or, TrueConst, FalseConst };

// The immutable, shared text of a variable's name. Copies share the bytes,
// which matters for the auxiliary names of exactly-one sets: they hold the
// joined names of a whole set and reappear in every literal built on them.
class Name {
public:
    constexpr Name() = default;  // the empty name
    explicit Name(std::string_view text);
    Name(const Name& other);
    Name(Name&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
    Name& operator=(Name other) noexcept {
        std::swap(rep_, other.rep_);
        return *this;
    }
    ~Name();

    std::string_view view() const {
        if (!rep_) return {};
        return {reinterpret_cast<const char*>(rep_ + 1), rep_->size};
    }
    size_t size() const { return view().size(); }
    // Two names with the same identity have the same text (the converse does
    // not hold); lets tables look a name up without hashing its bytes.
    const void* identity() const { return rep_; }

private:
    // The count and the size; the bytes follow in the same allocation.
    struct Rep {
        std::atomic<uint64_t> refs;
        size_t size;
    };
    Rep* rep_ = nullptr;
};

struct Node;

// The truth values of variables by name, as `Eval` reads them and `Solve`
// reports them.
using Assignment = std::unordered_map<std::string, bool>;

class Formula {
public:
    constexpr Formula() = default;  // the null formula: no node
    Formula(const Formula& other) : n_(other.n_) {
        if (n_) retain();
    }
    Formula(Formula&& other) noexcept : n_(other.n_) { other.n_ = nullptr; }
    Formula& operator=(Formula other) noexcept {
        std::swap(n_, other.n_);
        return *this;
    }
    // Handles are moved around a lot by the parser and the normal form;
    // most are null by then, and that case costs no call.
    ~Formula() {
        if (n_) release();
    }

    explicit operator bool() const { return n_ != nullptr; }

    // Accessors; all need a non-null formula (see `operator bool`).
    Kind kind() const;
    // `variable` and `lit`: the variable's name and its auxiliary flag.
    std::string_view name() const;
    const Name& nameRef() const;
    bool dummy() const;
    // `lit`: true for the negated variable.
    bool isSigned() const;
    // `not`, `and`, `or`: the operands in order (empty for the other kinds).
    std::span<const Formula> operands() const;

    // The value under `assignment`; a variable absent from it is false. The
    // auxiliary flag is not consulted: the map is keyed by name alone, the
    // way `Solve` reports its models. Like printing, it walks the tree: a
    // node shared by several parents is visited at each place.
    bool Eval(const Assignment& assignment) const;
    // Prefix notation: and(a, or(b, not(c))), with "⊤" and "⊥" for the
    // constants and names printed unchanged.
    std::string String() const;
    // The negation normal form (see normalForm).
    Formula nnf() const;

    // For the static constants only.
    constexpr explicit Formula(Node* staticNode) : n_(staticNode) {}

private:
    friend struct NodeAccess;
    void retain();
    void release();
    Node* n_ = nullptr;
};

namespace detail {
extern Node trueNode;
extern Node falseNode;
}  // namespace detail

// The shared constants.
inline constinit const Formula True{&detail::trueNode};
inline constinit const Formula False{&detail::falseNode};

// Constructors. None simplifies anything: each builds exactly the node named.
Formula Var(std::string_view name);       // a user variable (dummy false)
Formula Variable(Name name, bool dummy);  // a variable with a shared name
Formula Literal(Name name, bool dummy, bool isSigned);
Formula Not(Formula f);
Formula And(std::vector<Formula> operands);
Formula And(std::initializer_list<Formula> operands);
Formula Or(std::vector<Formula> operands);
Formula Or(std::initializer_list<Formula> operands);
Formula Implies(Formula f1, Formula f2);  // or(not(f1), f2)
Formula Eq(Formula f1, Formula f2);       // and(or(not(f1), f2), or(f1, not(f2)))

// The negation normal form of `f`: built only of `lit`, `and` and `or`
// nodes, or exactly True or False. Every `and` and `or` has two or more
// operands, no `and` has an `and` operand, no `or` an `or` operand, and no
// constant stands below the root. Conjunctions and disjunctions are
// flattened and constants absorbed; nothing else is simplified (duplicate
// and complementary operands stay, and operands keep their order).
//
// `maxSize` bounds the size of the result (one per literal, one per `and`
// or `or` plus one per operand): a formula whose normal form would be
// larger fails with an error instead of exhausting memory.
Expected<Formula> normalForm(const Formula& f, uint64_t maxSize);

}  // namespace parvel::bf
