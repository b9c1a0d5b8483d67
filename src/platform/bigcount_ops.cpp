#include "platform/bigcount_ops.h"

#include <algorithm>

#include "platform/ntt.h"

namespace parvel::bigcount {
namespace {

using u128 = unsigned __int128;

// Below this many limbs in the shorter factor, the schoolbook product.
constexpr size_t schoolbookLimbs = 40;
// Values of at most this many binary limbs are converted by division.
constexpr size_t leafLimbs = 24;

void trim(std::vector<uint64_t>& v) {
    while (!v.empty() && v.back() == 0) v.pop_back();
}

// (hi * 2^64 + lo) / d with hi < d, the remainder in `rem`.
inline uint64_t divide(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& rem) {
#if defined(__x86_64__)
    uint64_t q;
    __asm__("divq %4" : "=a"(q), "=d"(rem) : "a"(lo), "d"(hi), "rm"(d));
    return q;
#else
    const u128 cur = (static_cast<u128>(hi) << 64) | lo;
    rem = static_cast<uint64_t>(cur % d);
    return static_cast<uint64_t>(cur / d);
#endif
}

std::vector<uint64_t> schoolbook(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    std::vector<uint64_t> out(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            const u128 p = static_cast<u128>(a[i]) * b[j] + out[i + j] + carry;
            out[i + j] = static_cast<uint64_t>(p);
            carry = static_cast<uint64_t>(p >> 64);
        }
        out[i + b.size()] = carry;
    }
    trim(out);
    return out;
}

// Column by column: a column of the product of factors of at most
// schoolbookLimbs limbs below 10^18 sums to less than 2^128 with its carry.
std::vector<uint64_t> decimalSchoolbook(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    const size_t la = a.size();
    const size_t lb = b.size();
    std::vector<uint64_t> out(la + lb, 0);
    u128 carry = 0;
    for (size_t k = 0; k + 1 < la + lb; ++k) {
        u128 acc = carry;
        const size_t from = k + 1 > lb ? k + 1 - lb : 0;
        const size_t to = std::min(k, la - 1);
        for (size_t i = from; i <= to; ++i) acc += static_cast<u128>(a[i]) * b[k - i];
        out[k] = static_cast<uint64_t>(acc % decimalBase);
        carry = acc / decimalBase;
    }
    out[la + lb - 1] = static_cast<uint64_t>(carry);
    trim(out);
    return out;
}

// A convolution of digits below `base` carried into digits below `base`
// and packed `per` to a limb of base base^per. Each sum is below p < 2^64
// and the carry below 2^64 / base + 1, so 64 bits hold every step.
std::vector<uint64_t> carryDigits(const std::vector<uint64_t>& conv, uint64_t base, unsigned per) {
    std::vector<uint64_t> out((conv.size() + per) / per + 1, 0);
    uint64_t carry = 0;
    uint64_t scale = 1;
    size_t limb = 0;
    unsigned filled = 0;
    auto put = [&](uint64_t digit) {
        if (limb == out.size()) out.push_back(0);
        out[limb] += digit * scale;
        scale *= base;
        if (++filled == per) {
            filled = 0;
            scale = 1;
            ++limb;
        }
    };
    for (uint64_t c : conv) {
        uint64_t r = c % base + carry % base;
        uint64_t q = c / base + carry / base;
        if (r >= base) {
            r -= base;
            ++q;
        }
        put(r);
        carry = q;
    }
    while (carry != 0) {
        put(carry % base);
        carry /= base;
    }
    trim(out);
    return out;
}

// Splits each limb of base base^per into `per` digits below `base`.
std::vector<uint64_t> digitsOf(const std::vector<uint64_t>& limbs, uint64_t base, unsigned per) {
    std::vector<uint64_t> d;
    d.reserve(limbs.size() * per);
    for (uint64_t x : limbs) {
        for (unsigned i = 0; i < per; ++i) {
            d.push_back(x % base);
            x /= base;
        }
    }
    return d;
}

// The product by transform, in digits below `base`, `per` of them to a limb.
std::vector<uint64_t> transformProduct(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b, uint64_t base,
                                       unsigned per) {
    const std::vector<uint64_t> da = digitsOf(a, base, per);
    if (&a == &b) return carryDigits(ntt::convolve(da, da), base, per);
    const std::vector<uint64_t> db = digitsOf(b, base, per);
    return carryDigits(ntt::convolve(da, db), base, per);
}

// Whether digits below `base` convolve exactly when the shorter factor has
// `n` of them: n * (base - 1)^2 < p.
bool exact(size_t n, uint64_t base) {
    return static_cast<u128>(n) * (base - 1) * (base - 1) < static_cast<u128>(ntt::modulus);
}

// dec(2^(64 * 2^j)) for the j asked so far.
class Powers {
public:
    const std::vector<uint64_t>& get(size_t j) {
        if (pow_.empty()) pow_.push_back({446744073709551616ull, 18});  // 2^64
        while (pow_.size() <= j) {
            const std::vector<uint64_t>& last = pow_.back();
            pow_.push_back(decimalMultiply(last, last));
        }
        return pow_[j];
    }

private:
    std::vector<std::vector<uint64_t>> pow_;
};

std::vector<uint64_t> leaf(const uint64_t* limbs, size_t n) {
    std::vector<uint64_t> x(limbs, limbs + n);
    std::vector<uint64_t> out;
    while (!x.empty()) {
        uint64_t rem = 0;
        for (size_t i = x.size(); i-- > 0;) x[i] = divide(rem, x[i], decimalBase, rem);
        out.push_back(rem);
        trim(x);
    }
    return out;
}

std::vector<uint64_t> convert(const uint64_t* limbs, size_t n, Powers& powers) {
    while (n != 0 && limbs[n - 1] == 0) --n;
    if (n <= leafLimbs) return leaf(limbs, n);
    size_t m = 1;
    size_t j = 0;
    while (2 * m < n) {
        m *= 2;
        ++j;
    }
    // The high half first: its conversion may add powers, which moves them.
    const std::vector<uint64_t> hi = convert(limbs + m, n - m, powers);
    std::vector<uint64_t> out = decimalMultiply(hi, powers.get(j));
    const std::vector<uint64_t> lo = convert(limbs, m, powers);
    // lo < 2^(64m), so the product (at least that long) has room for it.
    uint64_t carry = 0;
    for (size_t i = 0; i < lo.size() || carry != 0; ++i) {
        if (i == out.size()) out.push_back(0);
        uint64_t s = out[i] + carry + (i < lo.size() ? lo[i] : 0);
        carry = s >= decimalBase ? 1 : 0;
        if (carry) s -= decimalBase;
        out[i] = s;
    }
    return out;
}

}  // namespace

std::vector<uint64_t> multiply(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    if (a.empty() || b.empty()) return {};
    if (std::min(a.size(), b.size()) < schoolbookLimbs) return schoolbook(a, b);
    // 16-bit digits convolve exactly at every length a transform takes.
    return transformProduct(a, b, uint64_t{1} << 16, 4);
}

std::vector<uint64_t> decimalMultiply(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    if (a.empty() || b.empty()) return {};
    const size_t shorter = std::min(a.size(), b.size());
    if (shorter < schoolbookLimbs) return decimalSchoolbook(a, b);
    return decimalTransformProduct(a, b, !exact(3 * shorter, 1000000));
}

std::vector<uint64_t> decimalTransformProduct(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                                              bool smallDigits) {
    if (a.empty() || b.empty()) return {};
    return smallDigits ? transformProduct(a, b, 1000, 6) : transformProduct(a, b, 1000000, 3);
}

std::vector<uint64_t> toDecimal(const uint64_t* limbs, size_t n) {
    while (n != 0 && limbs[n - 1] == 0) --n;
    size_t zeroLimbs = 0;
    while (zeroLimbs < n && limbs[zeroLimbs] == 0) ++zeroLimbs;
    const uint64_t bits = 64 * static_cast<uint64_t>(n);
    const uint64_t k = n == 0 ? 0 : 64 * zeroLimbs + static_cast<uint64_t>(__builtin_ctzll(limbs[zeroLimbs]));
    if (k < 64 * leafLimbs || 4 * k < bits) {
        Powers powers;
        return convert(limbs, n, powers);
    }
    // m = value >> k.
    const unsigned shift = static_cast<unsigned>(k % 64);
    std::vector<uint64_t> m(limbs + zeroLimbs, limbs + n);
    if (shift != 0) {
        for (size_t i = 0; i < m.size(); ++i) {
            m[i] = (m[i] >> shift) | (i + 1 < m.size() ? m[i + 1] << (64 - shift) : 0);
        }
        trim(m);
    }
    Powers powers;
    return decimalMultiply(convert(m.data(), m.size(), powers), decimalPow2(k));
}

std::vector<uint64_t> decimalPow2(uint64_t k) {
    std::vector<uint64_t> r{1};
    for (int bit = 63; bit >= 0; --bit) {
        if (r.size() > 1 || r[0] > 1) r = decimalMultiply(r, r);
        if ((k >> bit) & 1) {
            uint64_t carry = 0;
            for (uint64_t& x : r) {
                uint64_t t = 2 * x + carry;  // below 2 * 10^18 + 1
                carry = t >= decimalBase ? 1 : 0;
                if (carry) t -= decimalBase;
                x = t;
            }
            if (carry) r.push_back(1);
        }
    }
    return r;
}

std::string decimalText(const std::vector<uint64_t>& dec) {
    if (dec.empty()) return "0";
    std::string out = std::to_string(dec.back());
    size_t at = out.size();
    out.resize(at + 18 * (dec.size() - 1));
    for (size_t i = dec.size() - 1; i-- > 0;) {
        uint64_t x = dec[i];
        for (size_t k = 18; k-- > 0;) {
            out[at + k] = static_cast<char>('0' + x % 10);
            x /= 10;
        }
        at += 18;
    }
    return out;
}

}  // namespace parvel::bigcount
