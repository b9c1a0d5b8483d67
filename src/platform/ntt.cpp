// The transform pair: decimation in frequency forward (natural order in,
// bit-reversed order out) and decimation in time backward (bit-reversed in,
// natural out), so that neither needs a reordering pass. The twiddles of
// each stage sit contiguously in one table (those of the stage of half
// length h at positions h .. 2h - 1), read in order by every butterfly
// group.
#include "platform/ntt.h"

#include <algorithm>

#include "platform/error.h"

namespace parvel::ntt {
namespace {

constexpr uint64_t p = modulus;
constexpr uint64_t eps = 0xFFFFFFFFull;  // 2^64 mod p

// Operands and results below p.
inline uint64_t add(uint64_t a, uint64_t b) {
    uint64_t s;
    if (__builtin_add_overflow(a, b, &s)) return s + eps;  // s + 2^64 - p
    return s >= p ? s - p : s;
}

inline uint64_t sub(uint64_t a, uint64_t b) {
    const uint64_t d = a - b;
    return a >= b ? d : d - eps;  // d wrapped is a - b + 2^64; minus eps makes it a - b + p
}

// x mod p for any 128-bit x: 2^64 is 2^32 - 1 and 2^96 is -1 modulo p.
inline uint64_t reduce(unsigned __int128 x) {
    const auto lo = static_cast<uint64_t>(x);
    const auto hi = static_cast<uint64_t>(x >> 64);
    const uint64_t hiHi = hi >> 32;
    const uint64_t hiLo = hi & eps;
    uint64_t t0 = lo - hiHi;
    if (lo < hiHi) t0 -= eps;
    const uint64_t t1 = hiLo * eps;
    uint64_t t2;
    if (__builtin_add_overflow(t0, t1, &t2)) t2 += eps;
    return t2 >= p ? t2 - p : t2;
}

inline uint64_t mul(uint64_t a, uint64_t b) { return reduce(static_cast<unsigned __int128>(a) * b); }

uint64_t power(uint64_t b, uint64_t e) {
    uint64_t r = 1;
    for (; e != 0; e >>= 1) {
        if (e & 1) r = mul(r, b);
        b = mul(b, b);
    }
    return r;
}

// Stage twiddles for a transform of length n (a power of two, at least 2)
// with w a primitive n-th root of unity: table[h + j] = w^(j * n / 2h).
std::vector<uint64_t> twiddles(size_t n, uint64_t w) {
    std::vector<uint64_t> t(n);
    const size_t half = n / 2;
    uint64_t x = 1;
    for (size_t j = 0; j < half; ++j) {
        t[half + j] = x;
        x = mul(x, w);
    }
    for (size_t h = half / 2; h >= 1; h /= 2) {
        for (size_t j = 0; j < h; ++j) t[h + j] = t[2 * h + 2 * j];
    }
    return t;
}

void forward(std::vector<uint64_t>& a, const std::vector<uint64_t>& tw) {
    const size_t n = a.size();
    for (size_t h = n / 2; h >= 1; h /= 2) {
        const uint64_t* w = &tw[h];
        for (size_t s = 0; s < n; s += 2 * h) {
            uint64_t* x = &a[s];
            uint64_t* y = &a[s + h];
            for (size_t j = 0; j < h; ++j) {
                const uint64_t u = x[j];
                const uint64_t v = y[j];
                x[j] = add(u, v);
                y[j] = mul(sub(u, v), w[j]);
            }
        }
    }
}

void backward(std::vector<uint64_t>& a, const std::vector<uint64_t>& tw) {
    const size_t n = a.size();
    for (size_t h = 1; h < n; h *= 2) {
        const uint64_t* w = &tw[h];
        for (size_t s = 0; s < n; s += 2 * h) {
            uint64_t* x = &a[s];
            uint64_t* y = &a[s + h];
            for (size_t j = 0; j < h; ++j) {
                const uint64_t u = x[j];
                const uint64_t v = mul(y[j], w[j]);
                x[j] = add(u, v);
                y[j] = sub(u, v);
            }
        }
    }
}

}  // namespace

std::vector<uint64_t> convolve(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    if (a.empty() || b.empty()) fatal("convolution of an empty sequence");
    const size_t len = a.size() + b.size() - 1;
    if (len > maxLength) fatal("convolution too long");
    size_t n = 2;
    while (n < len) n *= 2;
    // 7 generates the multiplicative group, of order p - 1 = 2^32 (2^32 - 1).
    const uint64_t w = power(7, (p - 1) / n);
    std::vector<uint64_t> fa(n, 0);
    std::copy(a.begin(), a.end(), fa.begin());
    {
        // At most three arrays of n words at a time: the twiddles go before
        // the inverse ones are made.
        const std::vector<uint64_t> tw = twiddles(n, w);
        forward(fa, tw);
        if (&a == &b) {
            for (uint64_t& x : fa) x = mul(x, x);
        } else {
            std::vector<uint64_t> fb(n, 0);
            std::copy(b.begin(), b.end(), fb.begin());
            forward(fb, tw);
            for (size_t i = 0; i < n; ++i) fa[i] = mul(fa[i], fb[i]);
        }
    }
    backward(fa, twiddles(n, power(w, p - 2)));
    const uint64_t scale = power(n % p, p - 2);
    fa.resize(len);
    for (uint64_t& x : fa) x = mul(x, scale);
    return fa;
}

}  // namespace parvel::ntt
