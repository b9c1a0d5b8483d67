// Exactly-one constraints: formulas true exactly when one variable of a
// list is true.
//
// Up to four variables the constraint is written pairwise (one disjunction
// of all, one "not both" per pair). From five on the variables are laid out
// in a grid of lines and columns; one auxiliary variable per line and per
// column is equivalent to the disjunction of its members, and exactly one
// line variable and one column variable may be true, which is again an
// exactly-one constraint, encoded the same way. The size then grows
// linearly with the number of variables instead of quadratically.
//
// The auxiliary variables are flagged `dummy` and named "line-R-NAMES" and
// "col-C-NAMES", NAMES being the names of the whole set joined by "-": two
// sets over the same names in the same order share their auxiliaries. Names
// may hold "-" themselves, so different sets can join to the same text
// ({1e-5, b, c, d, e} and {1e, 5, b, c, d, e}); a formula with several sets
// names them through one `SetNames`, which gives such a set names of its own.
//
// The definitions of the auxiliaries (line = or(members)) are part of the
// constraint, so the grid encoding is exact only where the constraint is
// asserted. Under a negation, or on either side of an equivalence, the
// negated constraint can be met by breaking a definition instead of by
// having no or several true members: not({a, b, c, d, e}) would be
// satisfiable with exactly a true. A caller that places the constraint
// anywhere in a formula collects the definitions (uniqueRec's
// `definitions`) and also asserts them at the top; with the auxiliaries
// pinned to their definitions, the constraint is equivalent to "exactly one
// member is true" in every position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bf/formula.h"

namespace parvel::bf {

// The auxiliary names of the grid-encoded sets of one formula, at every
// level of their encodings, chosen so that two different sets never share
// an auxiliary variable while the same set always does.
//
// A set is its members (names and flags) in order. The first set of the
// formula that joins to a text is named from that text, as above. A
// different set that joins to a text already taken is named from "#K"
// instead ("line-R-#K", "col-C-#K"), K counting such sets from 1 in the
// order they are met. No set can join to "#K": a grid set has five members
// or more, so its joined text holds at least four "-", and "#K" holds none.
// Since "line-R-" and "col-C-" end at the first "-" after the number, every
// auxiliary name tells its kind, its number and its set's text apart, so
// auxiliaries of different sets always differ. A formula whose sets all join
// to different texts keeps exactly the names it has without this.
class SetNames {
public:
    // The names of the auxiliaries of the set `vars`, `nbLines` line names
    // then `nbCols` column names, and whether the set is met for the first
    // time. A set met again gets the very names (and storage) of its first
    // time.
    struct Auxiliaries {
        const std::vector<Name>& names;
        bool isNew;
    };
    Auxiliaries name(const std::vector<Formula>& vars, uint64_t nbLines, uint64_t nbCols);

private:
    struct MembersHash {
        size_t operator()(const std::vector<Formula>& vars) const;
    };
    struct MembersEqual {
        bool operator()(const std::vector<Formula>& a, const std::vector<Formula>& b) const;
    };
    std::unordered_map<std::vector<Formula>, std::vector<Name>, MembersHash, MembersEqual> sets_;
    // The joined texts already taken; each views the text inside the name of
    // line 0 of the set that took it, held in `sets_`.
    std::unordered_set<std::string_view> taken_;
    uint64_t nbRenamed_ = 0;
};

// The constraint over user variables (dummy false) of the given names, in
// order. A repeated name is the same variable, so {a, a} is unsatisfiable.
// Constraints that go into one formula name their auxiliaries through one
// `names`; without it they get the names joined from their members.
Formula Unique(const std::vector<std::string>& names, SetNames* setNames = nullptr);

// The constraint over `vars` (`variable` nodes); chooses the encoding.
// With `definitions`, the definitions of the auxiliaries of every level are
// appended to it too (the same nodes that the constraint holds); with
// `setNames` as well, only for a set that `setNames` meets for the first
// time, so each distinct set's definitions are collected once.
Formula uniqueRec(const std::vector<Formula>& vars, std::vector<Formula>* definitions = nullptr,
                  SetNames* setNames = nullptr);
// The pairwise encoding: and(or(x1, ..., xn), or(not(x1), not(x2)), ...).
Formula uniqueSmall(const std::vector<Formula>& vars);

// The number of bytes of auxiliary names that `uniqueRec` creates for a set
// of `nbVars` variables whose names, joined by "-", are `joinedSize` bytes
// long, at every level of the encoding (saturating at UINT64_MAX). The names
// grow faster than the set: each level joins the names of the level above.
uint64_t uniqueNameBytes(uint64_t nbVars, uint64_t joinedSize);

}  // namespace parvel::bf
