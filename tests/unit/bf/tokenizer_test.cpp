// The formula tokenizer: token extents and kinds, positions in characters,
// and the lexical diagnostics, which never stop the tokenizer.
#include "bf/tokenizer.h"

#include <gtest/gtest.h>

namespace parvel::bf {
namespace {

using Tok = std::pair<Token, std::string>;

struct Scanned {
    std::vector<Tok> tokens;
    std::string diagnostics;
};

// The token text is copied because the tokenizer and its input are local and end with this
// function. Eof ends the loop and is not stored, so blank input gives an empty list.
Scanned scanAll(std::string_view text) {
    Input in(text);
    Scanned out;
    Tokenizer t(in, &out.diagnostics);
    for (;;) {
        const Token k = t.scan();
        if (k == Token::Eof) break;
        out.tokens.emplace_back(k, std::string(t.text()));
    }
    return out;
}

// O covers what fits no other kind. In the tables below it is one character, such as "&" or a byte
// order mark, or one byte that cannot be decoded.
constexpr Token I = Token::Ident, N = Token::Int, F = Token::Float, C = Token::Char, S = Token::String,
                R = Token::RawString, O = Token::Other;

TEST(Tokenizer, TokenKindsAndExtents) {
    struct Case {
        std::string input;
        std::vector<Tok> tokens;
    };
    // In "0x1e5" the e is a hexadecimal digit, not an exponent, so the token is an Int, while "3a"
    // splits into a number and a name without complaint. An arrow stays two tokens, which is what
    // lets the parser accept "a - > b".
    const Case cases[] = {
        {"x1 _a b_2 \xc3\xa9t\xc3\xa9", {{I, "x1"}, {I, "_a"}, {I, "b_2"}, {I, "\xc3\xa9t\xc3\xa9"}}},
        // An identifier may hold Unicode digits, but not start with one.
        {"a\xd9\xa3 \xd9\xa3", {{I, "a\xd9\xa3"}, {O, "\xd9\xa3"}}},
        {"42 0x1F 0b101 0o17 017 1_000", {{N, "42"}, {N, "0x1F"}, {N, "0b101"}, {N, "0o17"}, {N, "017"}, {N, "1_000"}}},
        {"1.5e3 .5 1e+3 1E-3 0x1p-2 0X1.8P3 1.",
         {{F, "1.5e3"}, {F, ".5"}, {F, "1e+3"}, {F, "1E-3"}, {F, "0x1p-2"}, {F, "0X1.8P3"}, {F, "1."}}},
        {"0x1e5 3a", {{N, "0x1e5"}, {N, "3"}, {I, "a"}}},
        {". .a", {{O, "."}, {O, "."}, {I, "a"}}},
        {"'a' '\\n' \"s\\\"t\" `raw\nx`", {{C, "'a'"}, {C, "'\\n'"}, {S, "\"s\\\"t\""}, {R, "`raw\nx`"}}},
        {"\"\\x41\\u00e9\\101\"", {{S, "\"\\x41\\u00e9\\101\""}}},
        {"a-> b - >c", {{I, "a"}, {O, "-"}, {O, ">"}, {I, "b"}, {O, "-"}, {O, ">"}, {I, "c"}}},
        {"// line\na /* block\n */ b/c", {{I, "a"}, {I, "b"}, {O, "/"}, {I, "c"}}},
        {"/*/ still comment */x", {{I, "x"}}},
        {"a//", {{I, "a"}}},
        // Only blank, tab, CR and LF are skipped; other white space is a token.
        {"a\x0c\x0b\xc2\xa0"
         "b",
         {{I, "a"}, {O, "\x0c"}, {O, "\x0b"}, {O, "\xc2\xa0"}, {I, "b"}}},
        {"\xef\xbb\xbf"
         "a",
         {{O, "\xef\xbb\xbf"}, {I, "a"}}},
        {"{a,}^()&|;=",
         {{O, "{"},
          {I, "a"},
          {O, ","},
          {O, "}"},
          {O, "^"},
          {O, "("},
          {O, ")"},
          {O, "&"},
          {O, "|"},
          {O, ";"},
          {O, "="}}},
        {" \t\r\n", {}},
    };
    for (const Case& c : cases) {
        const Scanned s = scanAll(c.input);
        EXPECT_EQ(s.tokens, c.tokens) << c.input;
        // Catches a valid token that is cut correctly but still reported as faulty, which the
        // comparison above would let through.
        EXPECT_EQ(s.diagnostics, "") << c.input;
    }
}

TEST(Tokenizer, PositionIsJustAfterTheToken) {
    struct Case {
        std::string input;
        std::vector<std::string> positions;  // after each token, then at the end
    };
    // Columns count characters, not bytes: in the sixth case the two-byte and the three-byte
    // character each advance by one, giving 1:2 and, after the blank, 1:4. At Eof any trailing
    // blanks, comments and line feeds have been passed, so "a\n" ends at 2:1.
    const Case cases[] = {
        {"", {"<input>:1:1"}},
        {"  ", {"<input>:1:3"}},
        {"a", {"<input>:1:2", "<input>:1:2"}},
        {"a\n", {"<input>:1:2", "<input>:2:1"}},
        {"ab\ncd\n\n", {"<input>:1:3", "<input>:2:3", "<input>:4:1"}},
        {"\xc3\xa9 \xe2\x88\x80x", {"<input>:1:2", "<input>:1:4", "<input>:1:5", "<input>:1:5"}},
        {"`a\nbc` d", {"<input>:2:4", "<input>:2:6", "<input>:2:6"}},
        {"/* x\ny */ z", {"<input>:2:7", "<input>:2:7"}},
        {"a // c", {"<input>:1:2", "<input>:1:7"}},
        {"a // c\n", {"<input>:1:2", "<input>:2:1"}},
    };
    for (const Case& c : cases) {
        Input in(c.input);
        std::string diag;
        Tokenizer t(in, &diag);
        std::vector<std::string> got;
        for (;;) {
            const Token k = t.scan();
            // Recorded before the Eof check, so each expected list needs one entry more than the
            // input has tokens. That also keeps it from being empty, which back() below depends
            // on.
            got.push_back(t.pos().String());
            if (k == Token::Eof) break;
        }
        EXPECT_EQ(got, c.positions) << c.input;
        // The end repeats.
        EXPECT_EQ(t.scan(), Token::Eof);
        // Another scan at the end must leave the position where it was.
        EXPECT_EQ(t.pos().String(), c.positions.back());
    }
}

// A message gives the start of the token or comment at fault, while pos() gives the end. A fault
// further inside does not change this: the 8 of "08" is the second character, yet the message says
// 1:1.
TEST(Tokenizer, LexicalFaultsAreReportedAndScanningGoesOn) {
    struct Case {
        std::string input;
        std::vector<Tok> tokens;
        std::string diagnostics;
    };
    // A faulty token keeps its text and a kind that fits its form, so "1e" is a Float. Inputs
    // holding a NUL pass their length, since construction from a plain literal would stop at the
    // NUL. Undecodable bytes take one column each, so the three bytes of the surrogate are
    // reported at 1:4, 1:5 and 1:6.
    const Case cases[] = {
        {"\"abc", {{S, "\"abc"}}, "<input>:1:1: literal not terminated\n"},
        // The line feed that ends an unterminated literal belongs to it.
        {"x \"ab\ncd", {{I, "x"}, {S, "\"ab\n"}, {I, "cd"}}, "<input>:1:3: literal not terminated\n"},
        {"'ab' ''", {{C, "'ab'"}, {C, "''"}}, "<input>:1:1: invalid char literal\n<input>:1:6: invalid char literal\n"},
        {"'a", {{C, "'a"}}, "<input>:1:1: literal not terminated\n"},
        {"`abc", {{R, "`abc"}}, "<input>:1:1: literal not terminated\n"},
        {"a /* x\n", {{I, "a"}}, "<input>:1:3: comment not terminated\n"},
        {"\"\\q\"", {{S, "\"\\q\""}}, "<input>:1:1: invalid char escape\n"},
        {"\"\\x4\" '\\'",
         {{S, "\"\\x4\""}, {C, "'\\'"}},
         "<input>:1:1: invalid char escape\n<input>:1:7: literal not terminated\n"},
        {"0x", {{N, "0x"}}, "<input>:1:1: hexadecimal literal has no digits\n"},
        {"1e", {{F, "1e"}}, "<input>:1:1: exponent has no digits\n"},
        {"08 0b12",
         {{N, "08"}, {N, "0b12"}},
         "<input>:1:1: invalid digit '8' in octal literal\n<input>:1:4: invalid digit '2' in binary literal\n"},
        {"1__0 1_",
         {{N, "1__0"}, {N, "1_"}},
         "<input>:1:1: '_' must separate successive digits\n<input>:1:6: '_' must separate successive digits\n"},
        {"0x1.5", {{F, "0x1.5"}}, "<input>:1:1: hexadecimal mantissa requires a 'p' exponent\n"},
        {"0b1.0", {{F, "0b1.0"}}, "<input>:1:1: invalid radix point in binary literal\n"},
        {"1p3 0o7e1",
         {{F, "1p3"}, {F, "0o7e1"}},
         "<input>:1:1: 'p' exponent requires hexadecimal mantissa\n<input>:1:5: 'e' exponent requires decimal "
         "mantissa\n"},
        {std::string("a\0b", 3),
         {{I, "a"}, {O, std::string(1, '\0')}, {I, "b"}},
         "<input>:1:2: invalid character NUL\n"},
        {std::string("\"a\0\"", 4), {{S, std::string("\"a\0\"", 4)}}, "<input>:1:1: invalid character NUL\n"},
        {"\xff"
         "a",
         {{O, "\xff"}, {I, "a"}},
         "<input>:1:1: invalid UTF-8 encoding\n"},
        // A cut sequence is read byte by byte; a surrogate is not UTF-8.
        {"\xe2\x88 \xed\xa0\x80",
         {{O, "\xe2"}, {O, "\x88"}, {O, "\xed"}, {O, "\xa0"}, {O, "\x80"}},
         "<input>:1:1: invalid UTF-8 encoding\n<input>:1:2: invalid UTF-8 encoding\n<input>:1:4: invalid UTF-8 "
         "encoding\n"
         "<input>:1:5: invalid UTF-8 encoding\n<input>:1:6: invalid UTF-8 encoding\n"},
    };
    for (const Case& c : cases) {
        const Scanned s = scanAll(c.input);
        EXPECT_EQ(s.tokens, c.tokens) << c.input;
        // The messages are compared as one string, so their order and number count too: reporting
        // the same fault twice would fail.
        EXPECT_EQ(s.diagnostics, c.diagnostics) << c.input;
    }
}

}  // namespace
}  // namespace parvel::bf
