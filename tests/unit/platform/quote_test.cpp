/*
 * Compares quoting of strings and single bytes, signed 64-bit parsing and splitting at white space
 * with fixed expected results; the tests share no state.
 */
#include "platform/quote.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace parvel {
namespace {

TEST(Quote, Strings) {
    // The NUL row passes its length, since a std::string built from the bare literal would end at
    // the first NUL.
    struct Row {
        std::string in, out;
    } rows[] = {
        {"abc", "\"abc\""},           {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {" 3\n", "\" 3\\n\""},        {std::string("\0\x7f", 2), "\"\\x00\\x7f\""},
        {"\xc3\xa9", "\"\xc3\xa9\""},  // é stays
        {"\xff", "\"\\xff\""},         // invalid UTF-8
        {"\xc2\x85", "\"\\u0085\""},   // C1 control
        {"it's", "\"it's\""},
    };
    for (const auto& r : rows) EXPECT_EQ(quote(r.in), r.out) << r.in;
}

TEST(Quote, Bytes) {
    EXPECT_EQ(quoteByte('c'), "'c'");
    EXPECT_EQ(quoteByte('\n'), "'\\n'");
    EXPECT_EQ(quoteByte('\''), "'\\''");
    EXPECT_EQ(quoteByte('"'), "'\"'");
    EXPECT_EQ(quoteByte(0), "'\\x00'");
    // The byte counts as a code point, not as UTF-8: 0xE9 is U+00E9 and comes out as two bytes,
    // while quote() escapes a lone 0xff.
    EXPECT_EQ(quoteByte(0xE9), "'\xc3\xa9'");
    EXPECT_EQ(quoteByte(0x85), "'\\u0085'");
}

TEST(ParseInt64, Table) {
    EXPECT_EQ(*parseInt64("42"), 42);
    EXPECT_EQ(*parseInt64("+3"), 3);
    EXPECT_EQ(*parseInt64("-3"), -3);
    EXPECT_EQ(*parseInt64("9223372036854775807"), INT64_MAX);
    // The magnitude is one more than INT64_MAX, so it fits only with its sign.
    EXPECT_EQ(*parseInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parseInt64("9223372036854775808").error().message, "parsing \"9223372036854775808\": value out of range");
    EXPECT_EQ(parseInt64("1a").error().message, "parsing \"1a\": invalid syntax");
    EXPECT_FALSE(parseInt64("").ok());
    EXPECT_FALSE(parseInt64("-").ok());
    EXPECT_FALSE(parseInt64(" 1").ok());
}

TEST(SplitFields, UnicodeSpace) {
    // The literal is split because "\xa02" would read as one longer hex escape; c2 a0 is the
    // no-break space, which separates 3 from 2.
    auto f = splitFields(
        "  p cnf\t3\xc2\xa0"
        "2 \n");
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0], "p");
    EXPECT_EQ(f[3], "2");
    EXPECT_TRUE(splitFields(" \t\n").empty());
}

}  // namespace
}  // namespace parvel
