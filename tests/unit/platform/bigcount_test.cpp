// The exact counter against a decimal-string oracle.
#include "platform/bigcount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/bigcount_ops.h"

namespace parvel {
namespace {

// Decimal addition on strings: slow, obviously right.
std::string decAdd(const std::string& a, const std::string& b) {
    std::string out;
    int carry = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int d = carry;
        if (i < a.size()) d += a[a.size() - 1 - i] - '0';
        if (i < b.size()) d += b[b.size() - 1 - i] - '0';
        out.insert(out.begin(), static_cast<char>('0' + d % 10));
        carry = d / 10;
    }
    return out.empty() ? "0" : out;
}

std::string decPow2(unsigned k) {
    std::string s = "1";
    for (unsigned i = 0; i < k; ++i) s = decAdd(s, s);
    return s;
}

TEST(BigCount, PowersOfTwoAndCarries) {
    EXPECT_EQ(BigCount().String(), "0");
    EXPECT_EQ(BigCount(7).String(), "7");
    for (unsigned k : {0u, 1u, 62u, 63u, 64u, 65u, 127u, 128u, 200u, 1000u}) {
        BigCount c;
        c.addPow2(k);
        EXPECT_EQ(c.String(), decPow2(k)) << k;
    }
    // 2^64 - 1 plus one carries into a new limb; two 2^63 make 2^64.
    BigCount c(std::numeric_limits<uint64_t>::max());
    c.inc();
    EXPECT_EQ(c.String(), "18446744073709551616");
    BigCount d;
    d.addPow2(63);
    d.addPow2(63);
    EXPECT_EQ(d, c);
    // A carry running through several full limbs.
    BigCount e;
    std::string want = "0";
    for (unsigned k = 0; k < 192; ++k) {
        e.addPow2(k);
        want = decAdd(want, decPow2(k));
    }
    EXPECT_EQ(e.String(), want);
    e.inc();
    EXPECT_EQ(e.String(), decPow2(192));
}

TEST(BigCount, DecimalChunksKeepTheirZeros) {
    // 10^19 is one division chunk: the digits after the first chunk keep their leading zeros.
    BigCount c(10000000000000000000ull);
    EXPECT_EQ(c.String(), "10000000000000000000");
    BigCount d(10000000000000000000ull);
    d.add(c);  // 2 * 10^19 needs two limbs
    d.add(5);
    EXPECT_EQ(d.String(), "20000000000000000005");
}

TEST(BigCount, AddAndSaturation) {
    BigCount a;
    a.addPow2(100);
    a.add(a);  // adding itself doubles
    EXPECT_EQ(a.String(), decPow2(101));
    BigCount b(3);
    b.add(a);
    EXPECT_EQ(b.String(), decAdd(decPow2(101), "3"));
    EXPECT_EQ(b.saturatedInt64(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(BigCount(42).saturatedInt64(), 42);
    BigCount m;
    m.addPow2(63);
    EXPECT_EQ(m.saturatedInt64(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(BigCount().saturatedInt64(), 0);
}

// Decimal multiplication on strings, by repeated addition of shifted rows.
std::string decMul(const std::string& a, const std::string& b) {
    std::string out = "0";
    for (size_t i = 0; i < b.size(); ++i) {
        std::string row = "0";
        for (int d = 0; d < b[i] - '0'; ++d) row = decAdd(row, a);
        if (row != "0") row.append(b.size() - 1 - i, '0');
        out = decAdd(out, row);
    }
    return out;
}

// Products across limbs, shifts by any amount, zero and one as factors, a
// value multiplied by itself, and the order of values.
TEST(BigCount, ProductsShiftsAndOrder) {
    const uint64_t big = std::numeric_limits<uint64_t>::max();
    struct Case {
        BigCount a, b;
    };
    BigCount twoLimbs(big);
    twoLimbs.add(twoLimbs);  // 2^65 - 2
    BigCount threeLimbs;
    threeLimbs.addPow2(150);
    threeLimbs.add(12345);
    const Case cases[] = {
        {BigCount(0), BigCount(7)},     {BigCount(7), BigCount(0)},
        {BigCount(1), twoLimbs},        {twoLimbs, BigCount(1)},
        {BigCount(big), BigCount(big)}, {twoLimbs, threeLimbs},
        {threeLimbs, threeLimbs},       {BigCount(10000000000000000000ull), twoLimbs},
    };
    for (const Case& c : cases) {
        BigCount p = c.a;
        p.mul(c.b);
        EXPECT_EQ(p.String(), decMul(c.a.String(), c.b.String())) << c.a.String() << " * " << c.b.String();
    }
    BigCount self = threeLimbs;
    self.mul(self);
    EXPECT_EQ(self.String(), decMul(threeLimbs.String(), threeLimbs.String()));
    BigCount small(3);
    small.mul(big);
    EXPECT_EQ(small.String(), decMul("3", BigCount(big).String()));

    for (unsigned k : {0u, 1u, 63u, 64u, 65u, 128u, 200u}) {
        BigCount s = threeLimbs;
        s.mulPow2(k);
        EXPECT_EQ(s.String(), decMul(threeLimbs.String(), decPow2(k))) << k;
        BigCount z;
        z.mulPow2(k);
        EXPECT_TRUE(z.isZero());
    }
    EXPECT_TRUE(BigCount(1).isOne());
    EXPECT_FALSE(twoLimbs.isOne());
    EXPECT_TRUE(BigCount(3) < BigCount(4));
    EXPECT_FALSE(BigCount(4) < BigCount(4));
    EXPECT_TRUE(BigCount(big) < twoLimbs);
    EXPECT_TRUE(twoLimbs < threeLimbs);
    EXPECT_FALSE(threeLimbs < twoLimbs);
    EXPECT_TRUE(BigCount() < BigCount(1));
}

// Long values: the slow, plain methods against the fast ones, at lengths
// on both sides of every switch between methods (24 limbs for the
// conversion by division, 40 for the schoolbook products) and far past
// them, where the transform and the divide-and-conquer conversion run.

using u128 = unsigned __int128;

// Decimal text by repeated division by 10^19: quadratic, obviously right.
std::string slowDecimal(std::vector<uint64_t> n) {
    while (!n.empty() && n.back() == 0) n.pop_back();
    if (n.empty()) return "0";
    constexpr uint64_t chunk = 10000000000000000000ull;
    std::vector<uint64_t> parts;
    while (!n.empty()) {
        u128 rem = 0;
        for (size_t i = n.size(); i-- > 0;) {
            const u128 cur = (rem << 64) | n[i];
            n[i] = static_cast<uint64_t>(cur / chunk);
            rem = cur % chunk;
        }
        parts.push_back(static_cast<uint64_t>(rem));
        while (!n.empty() && n.back() == 0) n.pop_back();
    }
    std::string out = std::to_string(parts.back());
    for (size_t i = parts.size() - 1; i-- > 0;) {
        const std::string d = std::to_string(parts[i]);
        out += std::string(19 - d.size(), '0') + d;
    }
    return out;
}

// Schoolbook products in base 2^64 and in base 10^18.
std::vector<uint64_t> slowProduct(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b, u128 base) {
    std::vector<uint64_t> out(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        u128 carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            const u128 p = static_cast<u128>(a[i]) * b[j] + out[i + j] + carry;
            out[i + j] = static_cast<uint64_t>(p % base);
            carry = p / base;
        }
        out[i + b.size()] = static_cast<uint64_t>(carry);
    }
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
}

const u128 binaryBase = static_cast<u128>(1) << 64;

// Limb patterns that break carries and padding: random, all ones, sparse
// (mostly zero limbs), and the largest limb value alternating with zero.
std::vector<uint64_t> pattern(size_t n, int kind, std::mt19937_64& rng, uint64_t below = 0) {
    std::vector<uint64_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        uint64_t x = 0;
        switch (kind) {
            case 0: x = rng(); break;
            case 1: x = ~uint64_t{0}; break;
            case 2: x = rng() % 7 == 0 ? rng() : 0; break;
            default: x = i % 2 == 0 ? ~uint64_t{0} : 0; break;
        }
        v[i] = below != 0 ? x % below : x;
    }
    v[n - 1] |= 1;  // no leading zero limb
    return v;
}

TEST(BigCountLong, DecimalTextMatchesDivision) {
    std::mt19937_64 rng(7);
    for (size_t n : {1u, 2u, 23u, 24u, 25u, 26u, 47u, 48u, 49u, 97u, 300u, 1025u, 2500u}) {
        for (int kind = 0; kind < 4; ++kind) {
            BigCount c;
            const std::vector<uint64_t> limbs = pattern(n, kind, rng);
            c.setLimbs(limbs.data(), limbs.size());
            EXPECT_EQ(c.String(), slowDecimal(limbs)) << n << " limbs, pattern " << kind;
        }
    }
    // Powers of ten: decimal limbs of zeros, which must keep their 18 digits.
    BigCount ten(1);
    std::string want = "1";
    for (int k = 1; k <= 1300; ++k) {
        ten.mul(10);
        want += '0';
        if (k % 18 == 0 || k % 97 == 0 || k == 1300) {
            EXPECT_EQ(ten.String(), want) << "10^" << k;
        }
    }
    BigCount big;
    big.addPow2(150000);  // 2354 limbs
    const std::vector<uint64_t> limbs(big.limbData(), big.limbData() + big.limbCount());
    EXPECT_EQ(big.String(), slowDecimal(limbs));
}

// m * 2^k, converted as dec(m) * dec(2^k) once k is large: shifts on
// both sides of a limb boundary and of the switch between the two ways,
// odd parts of one limb and of many.
TEST(BigCountLong, DecimalTextOfShiftedValues) {
    std::mt19937_64 rng(3);
    for (uint64_t k : {1535u, 1536u, 1537u, 1600u, 4095u, 4096u, 20000u, 70001u}) {
        for (size_t mLimbs : {1u, 3u, 30u, 100u}) {
            BigCount c;
            const std::vector<uint64_t> m = pattern(mLimbs, 0, rng);
            c.setLimbs(m.data(), m.size());
            c.mulPow2(k);
            const std::vector<uint64_t> limbs(c.limbData(), c.limbData() + c.limbCount());
            EXPECT_EQ(c.String(), slowDecimal(limbs)) << mLimbs << " limbs times 2^" << k;
        }
    }
}

TEST(BigCountLong, ProductsMatchSchoolbook) {
    std::mt19937_64 rng(11);
    const size_t sizes[][2] = {{39, 39}, {40, 40},   {41, 300},  {300, 41},
                               {64, 65}, {500, 500}, {1000, 37}, {1500, 1200}};
    for (const auto& sz : sizes) {
        for (int kind = 0; kind < 4; ++kind) {
            const std::vector<uint64_t> a = pattern(sz[0], kind, rng);
            const std::vector<uint64_t> b = pattern(sz[1], (kind + 1) % 4, rng);
            EXPECT_EQ(bigcount::multiply(a, b), slowProduct(a, b, binaryBase)) << sz[0] << "x" << sz[1];
            EXPECT_EQ(bigcount::multiply(a, a), slowProduct(a, a, binaryBase)) << sz[0] << " squared";
            const std::vector<uint64_t> da = pattern(sz[0], kind, rng, bigcount::decimalBase);
            const std::vector<uint64_t> db = pattern(sz[1], (kind + 2) % 4, rng, bigcount::decimalBase);
            const std::vector<uint64_t> want = slowProduct(da, db, bigcount::decimalBase);
            EXPECT_EQ(bigcount::decimalMultiply(da, db), want) << sz[0] << "x" << sz[1];
            EXPECT_EQ(bigcount::decimalTransformProduct(da, db, false), want) << sz[0] << "x" << sz[1];
            EXPECT_EQ(bigcount::decimalTransformProduct(da, db, true), want) << sz[0] << "x" << sz[1];
        }
    }
    // The largest digits everywhere: every sum of the convolution is at
    // its largest, the carries at their longest.
    const std::vector<uint64_t> top(700, bigcount::decimalBase - 1);
    EXPECT_EQ(bigcount::decimalTransformProduct(top, top, false), slowProduct(top, top, bigcount::decimalBase));
    EXPECT_EQ(bigcount::decimalTransformProduct(top, top, true), slowProduct(top, top, bigcount::decimalBase));
    const std::vector<uint64_t> ones(700, ~uint64_t{0});
    EXPECT_EQ(bigcount::multiply(ones, ones), slowProduct(ones, ones, binaryBase));
}

// A product of many factors of every kind, in any order, is the product
// taken one factor at a time; a zero factor makes it zero for good.
TEST(BigCountLong, ProductOfManyFactors) {
    std::mt19937_64 rng(5);
    BigProduct p;
    BigCount want(1);
    for (int i = 0; i < 800; ++i) {
        const int kind = static_cast<int>(rng() % 5);
        if (kind == 0) {
            const uint64_t k = rng() % 70;
            p.mulPow2(k);
            want.mulPow2(k);
        } else if (kind == 1) {
            const uint64_t v = rng() % 1000 + 1;
            p.mul(v);
            want.mul(v);
        } else if (kind == 2) {
            const uint64_t v = rng() | 1;
            p.mul(BigCount(v));
            want.mul(v);
        } else {
            const std::vector<uint64_t> limbs =
                pattern(rng() % (kind == 4 ? 60 : 4) + 1, static_cast<int>(rng() % 4), rng);
            BigCount f;
            f.setLimbs(limbs.data(), limbs.size());
            p.mul(f);
            want.mul(f);
        }
        if (i % 200 == 0) {
            EXPECT_EQ(p.value(), want) << i;
        }
    }
    EXPECT_EQ(p.value(), want);
    EXPECT_EQ(p.take(), want);
    EXPECT_TRUE(p.value().isOne());  // take() leaves 1
    p.mul(want);
    p.mul(BigCount());
    p.mul(want);
    p.mulPow2(9);
    EXPECT_TRUE(p.isZero());
    EXPECT_TRUE(p.value().isZero());
}

}  // namespace
}  // namespace parvel
