// Connected components of the residual problem, and their cache keys.
//
// Under a partial assignment, the residual problem is made of the original
// constraints that do not hold yet, restricted to their unassigned
// variables. Two unassigned variables are connected when some residual
// constraint holds both; a component is a class of connected variables
// with the residual constraints over them. Components share no variable,
// so the count of the residual problem is the product of theirs, times 2
// for each unassigned variable that no residual constraint holds.
//
// Layout. All variables sit in one permutation array, `vars`; a component
// is a range of it. Splitting a component rewrites its own range only: its
// sub-components become contiguous sub-ranges, and the assigned and free
// variables go to the end. So nested components live inside their parent's
// range and the whole search needs no other storage for variable sets.
//
// Splitting reads the parent's key: its sorted variables and sorted
// residual constraints are the only candidates, so the constraints that
// already held further up are never looked at again. Union-find over the
// residual constraints gives the classes; one pass over the parent's
// sorted lists then writes every child's lists already sorted, with no
// sorting at all.
//
// Keys. A residual component is determined by its variables and its
// residual constraints: a clause of two literals is residual exactly when
// both its variables are unassigned (it would have propagated otherwise),
// so the variable set implies it; a longer clause is named by its id; a PB
// constraint by its id and its residual degree (the degree minus the weight
// of its true literals; its literals are those of its variables inside the
// component). The key lists the number of variables, the sorted variables,
// then the sorted ids of the residual long clauses and PB constraints, each
// PB id followed by its residual degree in two words.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "count/engine.h"

namespace parvel::count {

struct Component {
    uint32_t begin = 0;  // range of Components::vars
    uint32_t end = 0;
    uint64_t hash = 0;
    uint32_t keyOff = 0;  // in the key arena; keyLen 0: not stored, rebuilt on demand
    uint32_t keyLen = 0;
    // Not split off: the range of a component whose split was skipped
    // (counter.cpp), holding assigned variables too, with the key of that
    // component. Its lists are a superset of its own, enough to split it
    // later; it is neither looked up nor cached. `skips` counts the splits
    // skipped in a row down to it, 0 for a component split off for real.
    uint8_t skips = 0;
    bool inherited() const { return skips != 0; }
    uint32_t size() const { return end - begin; }
};

class Components {
public:
    // `keyBudgetWords` bounds the key arena: past it, keys are rebuilt
    // when they are needed instead of being kept.
    Components(const Engine& e, size_t keyBudgetWords);

    std::vector<int32_t> vars;

    // Makes vars[0, end) the root: the variables that take part in the
    // count (sorted), with every constraint. Call once, before split.
    void setRoot(uint32_t end);
    // Splits the unassigned variables of `parent` (the root when null) into
    // the components of the residual problem, appended to `out` by
    // increasing size with their keys, and returns the number of unassigned
    // variables of `parent` that no residual constraint holds.
    uint32_t split(const Component* parent, std::vector<Component>& out);

    // Components of at most this many variables are counted by truth
    // tables instead of being searched.
    static constexpr uint32_t maxSmall = 6;
    // The exact count of a component of at most maxSmall variables, over
    // its residual original constraints.
    uint64_t countSmall(const Component& c, std::vector<uint32_t>& scratch);

    // The key of `c`: from the arena, or rebuilt into `scratch`.
    const uint32_t* key(const Component& c, std::vector<uint32_t>& scratch, uint32_t& len);
    // The key of `c` if it is stored, else null.
    const uint32_t* storedKey(const Component& c) const { return c.keyLen != 0 ? &keys_[c.keyOff] : nullptr; }
    // Drops the keys stored past `mark` (a value of keyMark()).
    size_t keyMark() const { return keys_.size(); }
    void truncateKeys(size_t mark) { keys_.resize(mark); }

    // The number of residual constraints holding v: the longer ones as of
    // the last split that saw v, the binary ones as of the last split that
    // read v's binary clauses (a split stops reading them once the
    // component is known to be connected).
    uint32_t occurrences(int32_t v) const { return occLong_[static_cast<size_t>(v)] + occBin_[static_cast<size_t>(v)]; }

    // Where v sits in `vars`, kept up to date by split.
    uint32_t position(int32_t v) const { return pos_[static_cast<size_t>(v)]; }
    // Moves the variables marked in `last` (one flag per variable) to the
    // end of `vars`; returns how many stay in front.
    uint32_t moveToEnd(const std::vector<uint8_t>& last);

    static uint64_t hashKey(const uint32_t* key, uint32_t len);

private:
    // Whether constraint `cid` holds under the assignment; for a PB
    // constraint that does not, `resDegree_` gets its residual degree.
    bool satisfied(uint32_t cid);
    void buildKey(const int32_t* vs, uint32_t nv, std::vector<uint32_t>& cons, std::vector<uint32_t>& out);
    int32_t find(int32_t v);

    const Engine& e_;
    size_t keyBudget_;
    // Per variable: the other variables of its original binary clauses, and
    // the ids of the longer constraints holding it.
    std::vector<uint32_t> binStart_;
    std::vector<int32_t> binAdj_;
    std::vector<std::pair<Lit, Lit>> binOther_;  // the clause of each entry, own literal first
    std::vector<uint32_t> local_;                // per variable: its column in countSmall
    std::vector<uint32_t> occStart_;
    std::vector<uint32_t> occ_;

    std::vector<uint32_t> stamp_;     // per variable
    std::vector<uint32_t> cstamp_;    // per constraint id
    std::vector<int64_t> resDegree_;  // per PB
    uint32_t epoch_ = 0;
    std::vector<uint32_t> occLong_;
    std::vector<uint32_t> occBin_;
    std::vector<uint32_t> pos_;

    std::vector<uint32_t> keys_;
    std::vector<uint32_t> rootKey_;
    Component root_;
    // Scratch of split.
    std::vector<int32_t> uf_;        // per variable: union-find parent
    std::vector<uint32_t> childOf_;  // per variable: its class, valid for classes stamped this epoch
    std::vector<uint32_t> resList_;  // the parent's constraints still residual, sorted
    std::vector<int32_t> resRep_;    // an open variable of each
    std::vector<uint32_t> cls_;      // per variable: its class index
    std::vector<uint32_t> perm_;
    std::vector<uint32_t> parentKey_;
    std::vector<int32_t> tail_;
    std::vector<int32_t> order_;
    std::vector<uint32_t> compCons_;
    struct Child {
        uint32_t nv = 0;
        uint32_t words = 0;  // key words of its constraints
        uint32_t nc = 0;
        uint32_t varPos = 0;   // next position in vars
        uint32_t keyPos = 0;   // next variable position in the key
        uint32_t consPos = 0;  // next constraint position in the key
        uint32_t keyOff = 0;
    };
    std::vector<Child> children_;
    std::vector<uint32_t> keyBuf_;
};

}  // namespace parvel::count
