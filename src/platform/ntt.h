// Exact products of long digit sequences by the number-theoretic
// transform, for the exact counter (bigcount.h) once its values run into
// thousands of limbs, where the schoolbook product's quadratic cost shows.
//
// The transform works modulo p = 2^64 - 2^32 + 1, whose multiplicative
// group has elements of every order 2^k up to 2^32 and whose reduction
// needs only shifts and additions. A convolution of digit sequences is
// exact when every one of its sums stays below p: for digits below B and
// the shorter sequence of length n, when n * (B - 1)^2 < p. The callers
// pick the digit size that keeps that true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace parvel::ntt {

inline constexpr uint64_t modulus = 0xFFFFFFFF00000001ull;
// The longest convolution one transform can take.
inline constexpr size_t maxLength = size_t{1} << 32;

// The convolution of `a` and `b` (digits below p): out[k] is the sum of
// a[i] * b[k - i] modulo p, for k < a.size() + b.size() - 1. Both must be
// non-empty and the result no longer than maxLength.
std::vector<uint64_t> convolve(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

}  // namespace parvel::ntt
