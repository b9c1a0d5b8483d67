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

}  // namespace
}  // namespace parvel
