// Checked 64-bit integer arithmetic.
//
// Weights, degrees, costs and offsets are exact 64-bit values, and every sum
// of them is checked rather than left to wrap. Three shapes cover every use:
//  - `addChecked` / `subChecked` report whether the exact result fits, for
//    code that turns an overflow into an error value (the readers);
//  - `addOrAbort` ends the process with the caller's message, for sums that
//    a caller's contract keeps in range (the readers refuse inputs whose
//    weights do not add up in 64 bits, so an overflow there is a broken
//    caller);
//  - `addSaturated` clamps to the range, for bounds where "beyond every
//    reachable value" is the meaning wanted.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/error.h"

namespace parvel {

// a + b into `out`; false, leaving `out` as it was, when the exact sum
// leaves the 64-bit range.
[[nodiscard]] inline bool addChecked(int64_t a, int64_t b, int64_t& out) {
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) return false;
    out = r;
    return true;
}

// a - b into `out`; false, leaving `out` as it was, when the exact
// difference leaves the 64-bit range.
[[nodiscard]] inline bool subChecked(int64_t a, int64_t b, int64_t& out) {
    int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) return false;
    out = r;
    return true;
}

// a + b; aborts with `message` when the exact sum leaves the 64-bit range.
inline int64_t addOrAbort(int64_t a, int64_t b, const char* message) {
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) fatal(message);
    return r;
}

// a + b clamped to [INT64_MIN, INT64_MAX].
inline int64_t addSaturated(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return r;
}

}  // namespace parvel
