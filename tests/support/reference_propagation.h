// The unit propagation of the certificate check written as plain repeated
// passes: every pass walks every clause in order until one assigns
// nothing. Quadratic, but obviously right, so the watched-literal
// propagation of explain::Problem is checked against it: both must agree
// on the verdict, the extended assignment and every tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "explain/problem.h"

namespace parvel::explain::reference {

// Propagates `units` over `clauses`; true on a conflict. Clauses below
// `nbProper` that assign a literal or conflict are tagged. A literal
// written twice counts once.
inline bool unsat(const std::vector<std::vector<int64_t>>& clauses, size_t nbProper, Units& units,
                  std::vector<bool>& tagged) {
    std::vector<bool> done(clauses.size(), false);
    auto val = [&](int64_t lit) {
        auto it = units.find(lit < 0 ? -lit : lit);
        const int v = it == units.end() ? 0 : it->second;
        return lit < 0 ? -v : v;
    };
    for (bool assigned = true; assigned;) {
        assigned = false;
        for (size_t i = 0; i < clauses.size(); ++i) {
            if (done[i]) continue;
            int64_t unit = 0;
            bool satisfied = false;
            bool twoOpen = false;
            for (int64_t lit : clauses[i]) {
                const int v = val(lit);
                if (v > 0) {
                    satisfied = true;
                    break;
                }
                if (v < 0) continue;
                if (unit == 0) {
                    unit = lit;
                } else if (lit != unit) {
                    twoOpen = true;
                    break;
                }
            }
            if (satisfied) done[i] = true;
            if (satisfied || twoOpen) continue;
            if (i < nbProper) tagged[i] = true;
            if (unit == 0) return true;
            units[unit < 0 ? -unit : unit] = unit < 0 ? -1 : 1;
            done[i] = true;
            assigned = true;
        }
    }
    return false;
}

}  // namespace parvel::explain::reference
