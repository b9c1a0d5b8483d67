// The formula parser: precedence and associativity, names, every failure
// message with its position, nesting deeper than any call stack, and the
// size limits.
#include "bf/parser.h"

#include <gtest/gtest.h>

#include "bf/unique.h"

namespace parvel::bf {
namespace {

// The parsed formula as String prints it, or "error: MESSAGE".
std::string parse(std::string_view text, std::string* diag = nullptr, const ParseLimits& limits = {}) {
    Input in(text);
    std::string sink;
    auto f = Parse(in, limits, diag ? diag : &sink);
    // The prefix lets one string comparison cover success and failure. SizeLimits tests for it in
    // the first six characters, so the two must change together.
    if (!f) return "error: " + f.error().message;
    return f.value().String();
}

// Expected text of "x = y". Each operand is pasted in twice, so nesting multiplies: in eq("a",
// eq("b", "c")) the name b appears four times.
std::string eq(const std::string& x, const std::string& y) {
    return "and(or(not(" + x + "), " + y + "), or(" + x + ", not(" + y + ")))";
}

// Compares the text before any normal form, so the nesting shows how operators group: "a & b & c"
// must give and(a, and(b, c)), a difference that the flattening in nnf would hide.
TEST(Parser, BuildsFormulasAsWritten) {
    struct Case {
        std::string input;
        std::string formula;
    };
    // The mixed cases fix the binding order, tightest first: "^", "&", "|", "->", "=". So "a | b
    // -> c" negates the whole or. In "{}}" the first closing brace is read as a name, because a
    // name is due there, and the second one closes the set.
    const Case cases[] = {
        {"a", "a"},
        {"a;", "a"},
        {"a; b; c", "and(a, and(b, c))"},
        {"a & b & c", "and(a, and(b, c))"},
        {"a | b | c", "or(a, or(b, c))"},
        {"a & b | c", "or(and(a, b), c)"},
        {"a | b & c", "or(a, and(b, c))"},
        {"^a & b", "and(not(a), b)"},
        {"^^a", "not(not(a))"},
        {"a -> b -> c", "or(not(a), or(not(b), c))"},
        {"a - > b", "or(not(a), b)"},
        {"a -/* x */> b", "or(not(a), b)"},
        {"a -> b = c", eq("or(not(a), b)", "c")},
        {"a = b = c", eq("a", eq("b", "c"))},
        {"a | b -> c", "or(not(or(a, b)), c)"},
        {"(a | b) & c", "and(or(a, b), c)"},
        {"((a))", "a"},
        {"(a = b)", eq("a", "b")},
        {"{a, b, c}", "and(or(a, b, c), or(not(a), not(b)), or(not(a), not(c)), or(not(b), not(c)))"},
        {"{a}", "and(or(a))"},
        {"{}}", "and(or(}))"},
        {"{a, if2, 42} & b",
         "and(and(or(a, if2, 42), or(not(a), not(if2)), or(not(a), not(42)), or(not(if2), not(42))), b)"},
        {"if & a", "and(if, a)"},
        {"x1 & 42 | 1.5e3", "or(and(x1, 42), 1.5e3)"},
        {"a /* c */ & // x\n b", "and(a, b)"},
        {"\"s t\" | 'c' | `r`", "or(\"s t\", or('c', `r`))"},
        // Punctuation that is no operator is a name.
        {"- & , | }", "or(and(-, ,), })"},
        {"A & a", "and(A, a)"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.input), c.formula) << c.input;
}

// The expected text comes from Unique itself, so this covers what the parser hands over: names in
// written order, repeats kept. Dropping the repeat would change the meaning, as {a, a} has no
// solution and {a} has one.
TEST(Parser, UniqueSetsUseTheGivenOrderAndRepeats) {
    EXPECT_EQ(parse("{b, a}"), Unique({"b", "a"}).String());
    EXPECT_EQ(parse("{a, a}"), Unique({"a", "a"}).String());
    // Four names are still encoded pairwise, so no definitions are joined to the negation.
    EXPECT_EQ(parse("^{a, b, c, d}"), "not(" + Unique({"a", "b", "c", "d"}).String() + ")");
}

// A grid-encoded set holds the definitions of its auxiliaries; the parser
// asserts them once more at the top, once per distinct set, so that the set
// keeps its meaning under a negation.
TEST(Parser, GridSetDefinitionsAreAssertedAtTheTop) {
    const Formula five = Unique({"a", "b", "c", "d", "e"});
    const Formula six = Unique({"a", "b", "c", "d", "e", "f"});
    // Two lines and three columns, whose own sets are pairwise.
    std::string defs;
    // The definitions are the first five operands of the encoding, one per line and column (2 +
    // 3). The loop depends on Unique keeping them in front.
    for (size_t i = 0; i < 5; ++i) defs += ", " + five.operands()[i].String();
    EXPECT_EQ(parse("^{a, b, c, d, e}"), "and(not(" + five.String() + ")" + defs + ")");
    EXPECT_EQ(parse("{a, b, c, d, e} = {a, b, c, d, e}"), "and(" + eq(five.String(), five.String()) + defs + ")");
    std::string defs6;
    // Six names also fit two lines of three, hence five definitions again. The sets differ, so
    // both lists are expected, in the order the sets appear in the input.
    for (size_t i = 0; i < 5; ++i) defs6 += ", " + six.operands()[i].String();
    EXPECT_EQ(parse("{a, b, c, d, e} | {a, b, c, d, e, f}"),
              "and(or(" + five.String() + ", " + six.String() + ")" + defs + defs6 + ")");
}

// A position lies just after the offending token: the second semicolon of "a;;b" is in column 3
// and is reported as 1:4, and "fallthrough" fills columns 5 to 15 and is reported as 1:16.
TEST(Parser, FailureMessages) {
    struct Case {
        std::string input;
        std::string message;
    };
    // A minus must be followed by ">"; otherwise the message joins it to the next token, dropping
    // blanks and line feeds between them. In "{}" and "{a,}" the brace is taken as the name that
    // is due, which leaves EOF where the set should close. The word "if" is refused inside a set,
    // though it is a plain name outside one.
    const Case cases[] = {
        {"", "At position <input>:1:1, expected expression, found EOF"},
        {" // only a comment\n", "At position <input>:2:1, expected expression, found EOF"},
        {"/* x */", "At position <input>:1:8, expected expression, found EOF"},
        {"(", "At position <input>:1:2, expected expression, found EOF"},
        {"a;;b", "unexpected token \";\" at <input>:1:4"},
        {";", "unexpected token \";\" at <input>:1:2"},
        {"& a", "unexpected token \"&\" at <input>:1:2"},
        {"a & & b", "unexpected token \"&\" at <input>:1:6"},
        {"a = ;", "unexpected token \";\" at <input>:1:6"},
        {"^ |", "unexpected token \"|\" at <input>:1:4"},
        {"(=)", "unexpected token \"=\" at <input>:1:3"},
        {")", "unexpected token \")\" at <input>:1:2"},
        {"a & )", "unexpected token \")\" at <input>:1:6"},
        {"a &", "unexpected EOF"},
        {"a |", "unexpected EOF"},
        {"a =", "unexpected EOF"},
        {"a -", "unexpected EOF"},
        {"a ->", "unexpected EOF"},
        {"^", "unexpected EOF"},
        {"a - b", "invalid token \"-b\" at <input>:1:6"},
        {"a -\n;", "invalid token \"-;\" at <input>:2:2"},
        {"(a; b)", "expected closing parenthesis, found \";\" at <input>:1:4"},
        {"(a b)", "expected closing parenthesis, found \"b\" at <input>:1:5"},
        {"(a", "expected closing parenthesis, found EOF at <input>:1:3"},
        {"{", "expected identifier, found EOF at <input>:1:2"},
        {"{a,", "expected identifier, found EOF at <input>:1:4"},
        {"{if}", "expected variable name, found \"if\" at <input>:1:4"},
        {"{a, fallthrough}", "expected variable name, found \"fallthrough\" at <input>:1:16"},
        {"{}", "expected comma or closing brace, found EOF at <input>:1:3"},
        {"{a,}", "expected comma or closing brace, found EOF at <input>:1:5"},
        {"{a", "expected comma or closing brace, found EOF at <input>:1:3"},
        {"{a b}", "expected comma or closing brace, found \"b\" at <input>:1:5"},
        {"{a; b}", "expected comma or closing brace, found \";\" at <input>:1:4"},
        {"a b", "expected EOF, found \"b\" at <input>:1:4"},
        {"a)", "expected EOF, found \")\" at <input>:1:3"},
        {"a \x01", "expected EOF, found \"\\x01\" at <input>:1:4"},
        {"a\n\xc3\xa9t\xc3\xa9", "expected EOF, found \"\xc3\xa9t\xc3\xa9\" at <input>:2:4"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.input), "error: " + c.message) << c.input;
}

TEST(Parser, LexicalFaultsDoNotFailTheParse) {
    std::string diag;
    EXPECT_EQ(parse("\"ab & c", &diag), "\"ab & c");
    EXPECT_EQ(diag, "<input>:1:1: literal not terminated\n");
    diag.clear();
    EXPECT_EQ(parse("0x & b", &diag), "and(0x, b)");
    EXPECT_EQ(diag, "<input>:1:1: hexadecimal literal has no digits\n");
    diag.clear();
    // The literal ends with the line feed, so b starts a second expression and the parse fails.
    // The parse error is returned while the lexical message still lands in diag.
    EXPECT_EQ(parse("\"a\nb", &diag), "error: expected EOF, found \"b\" at <input>:2:2");
    EXPECT_EQ(diag, "<input>:1:1: literal not terminated\n");
}

TEST(Parser, ReadFailureIsTheError) {
    // A directory opens but cannot be read.
    std::FILE* dir = std::fopen("/", "r");
    ASSERT_NE(dir, nullptr);
    Input in(dir);
    auto f = Parse(in);
    std::fclose(dir);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error().message, "read error: is a directory");
}

std::string repeat(std::string_view s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(Parser, DeepNesting) {
    // Far deeper than a recursive walk survives on an 8 MiB stack; the
    // end-to-end test goes to a million through the binary.
    const size_t n = 300000;
    // Failures use EXPECT because ASSERT cannot appear in a lambda that returns a value. The text
    // is a temporary and the Input is local, so the formula must keep its names alive without
    // them.
    auto parsed = [](const std::string& text) {
        Input in(text);
        auto f = Parse(in);
        EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message);
        return f.ok() ? f.value() : Formula();
    };
    {
        const Formula f = parsed(repeat("a;", n) + "b");
        const Formula nf = f.nnf();
        EXPECT_EQ(nf.operands().size(), n + 1);
    }
    {
        const Formula f = parsed(repeat("x | ", n) + "y");
        EXPECT_EQ(f.nnf().operands().size(), n + 1);
    }
    {
        const Formula f = parsed(repeat("(", n) + "a" + repeat(")", n));
        EXPECT_EQ(f.String(), "a");
    }
    {
        // n is even, so the negations cancel in pairs; an odd n would give not(a).
        const Formula f = parsed(repeat("^", n) + "a");
        EXPECT_EQ(f.nnf().String(), "a");
    }
    {
        const Formula f = parsed(repeat("a -> ", n) + "b");
        EXPECT_EQ(f.nnf().operands().size(), n + 1);
    }
    {
        // Only parsed: the normal form of a long equivalence chain is exponential.
        const Formula f = parsed(repeat("a = ", n) + "b");
        // The two halves of an equivalence have to share the operand below them: copying it would
        // double the tree at each of the 300000 levels.
        EXPECT_EQ(f.kind(), Kind::And);
    }
    // An error deep inside is still reported with its position.
    EXPECT_EQ(parse(repeat("(", n) + "a" + repeat(")", n - 1)),
              "error: expected closing parenthesis, found EOF at <input>:1:" + std::to_string(2 * n + 1));
}

TEST(Parser, SizeLimits) {
    ParseLimits limits;
    limits.maxNodes = 3;
    // Three ands pass a limit of 3, so the four names do not count as nodes. The fifth name below
    // brings a fourth and.
    EXPECT_EQ(parse("a & b & c & d", nullptr, limits), "and(a, and(b, and(c, d)))");
    EXPECT_EQ(parse("a & b & c & d & e", nullptr, limits),
              "error: formula too large: more than 3 nodes at <input>:1:18");
    // One equivalence is already over the limit, as it expands to one and, two ors and two nots.
    EXPECT_EQ(parse("a = b", nullptr, limits), "error: formula too large: more than 3 nodes at <input>:1:6");

    limits = ParseLimits{};
    const uint64_t five = uniqueNameBytes(5, 9);  // {a, b, c, d, e}
    limits.maxAuxNameBytes = 2 * five;
    EXPECT_NE(parse("{a, b, c, d, e}; {a, b, c, d, e}", nullptr, limits).substr(0, 6), "error:");
    // Each occurrence is charged, even of a set already seen: two sets use up 2 * five and the
    // third finds 0 left. Three sets of 15 characters and two separators of 2 make 49, hence
    // position 1:50.
    EXPECT_EQ(parse("{a, b, c, d, e}; {a, b, c, d, e}; {a, b, c, d, e}", nullptr, limits),
              "error: exactly-one set of 5 names at <input>:1:50 is too large: its auxiliary names would take " +
                  std::to_string(five) + " bytes, more than the 0 left");
    // Small sets have no auxiliaries.
    limits.maxAuxNameBytes = 0;
    EXPECT_EQ(parse("{a, b, c, d}", nullptr, limits).substr(0, 6), "and(or");
}

}  // namespace
}  // namespace parvel::bf
