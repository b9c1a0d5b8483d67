// Fuzz target for the exact counter: the bytes are a program of additions,
// shifts and products on a BigCount and on a BigProduct, run beside the
// same program on decimal strings (slow, obviously right). After every
// step the counter's decimal text must be the string's; values stay below
// a few thousand digits, long enough to reach the transform products and
// the divide-and-conquer conversion. A mismatch aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "brute_force.h"
#include "platform/bigcount.h"

namespace {

using parvel::BigCount;
using parvel::BigProduct;
using parvel::fuzzing::Bytes;

std::string decAdd(const std::string& a, const std::string& b) {
    std::string out;
    int carry = 0;
    for (size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
        int d = carry;
        if (i < a.size()) d += a[a.size() - 1 - i] - '0';
        if (i < b.size()) d += b[b.size() - 1 - i] - '0';
        out.push_back(static_cast<char>('0' + d % 10));
        carry = d / 10;
    }
    while (out.size() > 1 && out.back() == '0') out.pop_back();
    return std::string(out.rbegin(), out.rend());
}

std::string decMulSmall(const std::string& a, uint32_t m) {
    if (m == 0 || a == "0") return "0";
    std::string out;
    uint64_t carry = 0;
    for (size_t i = a.size(); i-- > 0;) {
        const uint64_t d = static_cast<uint64_t>(a[i] - '0') * m + carry;
        out.push_back(static_cast<char>('0' + d % 10));
        carry = d / 10;
    }
    for (; carry; carry /= 10) out.push_back(static_cast<char>('0' + carry % 10));
    return std::string(out.rbegin(), out.rend());
}

// a * b, digit by digit of b.
std::string decMul(const std::string& a, const std::string& b) {
    std::string out = "0";
    for (char c : b) out = decAdd(decMulSmall(out, 10), decMulSmall(a, static_cast<uint32_t>(c - '0')));
    return out;
}

std::string decPow2(unsigned k) {
    std::string s = "1";
    for (; k >= 16; k -= 16) s = decMulSmall(s, 65536);
    return decMulSmall(s, 1u << k);
}

void check(const BigCount& c, const std::string& want) {
    if (c.String() != want) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    constexpr size_t maxDigits = 3000;
    BigCount c;
    std::string want = "0";
    BigProduct prod;
    std::string prodWant = "1";
    while (b.n > 0) {
        const uint8_t op = b.next();
        const uint8_t x = b.next();
        switch (op % 8) {
            case 0: {  // a small addition, or one of 2^64 - 1 (carries)
                const uint64_t v = x < 128 ? x : ~uint64_t{0};
                c.add(v);
                want = decAdd(want, x < 128 ? std::to_string(x) : "18446744073709551615");
                break;
            }
            case 1:
                c.addPow2(x);
                want = decAdd(want, decPow2(x));
                break;
            case 2:
                c.mul(x);
                want = decMulSmall(want, x);
                break;
            case 3:
                c.mulPow2(x);
                want = decMul(want, decPow2(x));
                break;
            case 4:
                c.add(c);
                want = decAdd(want, want);
                break;
            case 5:
                if (2 * want.size() <= maxDigits) {
                    c.mul(c);
                    want = decMul(want, want);
                }
                break;
            case 6:  // the value so far as a factor of the product
                if (prodWant.size() + want.size() <= maxDigits) {
                    prod.mul(c);
                    prodWant = decMul(prodWant, want);
                }
                break;
            default:
                prod.mul(x);
                prod.mulPow2(x % 8);
                prodWant = decMul(decMulSmall(prodWant, x), decPow2(x % 8));
                break;
        }
        check(c, want);
        if (want.size() > maxDigits) {
            c.setZero();
            want = "0";
        }
        if (prodWant.size() > maxDigits) {
            check(prod.take(), prodWant);
            prodWant = "1";
        }
    }
    check(prod.value(), prodWant);
    check(prod.take(), prodWant);
    return 0;
}
