// The exact counter against a decimal-string oracle.
#include "platform/bigcount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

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

}  // namespace
}  // namespace parvel
