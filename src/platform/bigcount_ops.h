// The long-number arithmetic behind BigCount, on little-endian limb
// vectors, with costs that stay near linear in the length: a count of
// 2^10000000 (about three million decimal digits) takes a fraction of a
// second to multiply or to print.
//
// Products: schoolbook while the shorter factor has a few dozen limbs
// (where its cost is linear in the longer one and lower than a transform's
// overhead), the number-theoretic transform (ntt.h) beyond.
//
// Decimal conversion, divide and conquer: a value of n limbs is split at
// m, the largest power of two below n, into hi * 2^(64m) + lo; both halves
// are converted recursively and recombined as hi * dec(2^(64m)) + lo in
// base 10^18, with the powers dec(2^(64 * 2^j)) made once per conversion
// by squaring. Its cost is that of a few products of the result's length
// per level of the split, instead of the quadratic cost of dividing the
// whole value by 10^18 once per 18 digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace parvel::bigcount {

// Binary limbs (base 2^64); results carry no leading zero limb.
std::vector<uint64_t> multiply(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

// Decimal limbs: base 10^18, each below 10^18.
inline constexpr uint64_t decimalBase = 1000000000000000000ull;
std::vector<uint64_t> decimalMultiply(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);
// The transform product with 6 digits to a coefficient, or with 3 (what
// decimalMultiply falls back on for factors of more than six million
// limbs, where sums of 6-digit products could pass the modulus); exposed
// so that both can be checked at any size.
std::vector<uint64_t> decimalTransformProduct(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                                              bool smallDigits);
// The value of n binary limbs in decimal limbs. A value with many trailing
// zero bits, m * 2^k as the counts of problems with many free variables
// are, is converted as dec(m) * dec(2^k), the power by squaring in
// decimal: about three products of the result's length instead of a few
// per level of the split.
std::vector<uint64_t> toDecimal(const uint64_t* limbs, size_t n);
// dec(2^k).
std::vector<uint64_t> decimalPow2(uint64_t k);
// Decimal text of decimal limbs ("0" for none).
std::string decimalText(const std::vector<uint64_t>& dec);

}  // namespace parvel::bigcount
