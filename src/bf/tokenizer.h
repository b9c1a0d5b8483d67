// The tokenizer of formula files.
//
// It splits program-like source text into identifiers, numbers, character,
// string and raw-string literals and single characters, skipping blanks,
// tabs, carriage returns, line feeds and comments. The formula parser only
// looks at token texts, so every kind of token can name a variable.
//
// Lexical faults (an unterminated literal or comment, a bad escape, a
// malformed number, a NUL character, bytes that are not UTF-8) never stop
// the tokenizer: it reports them as "<input>:LINE:COL: message" lines, with
// the position where the faulty token starts, and yields the token as far
// as it reached.
//
// Positions count lines and columns from 1, columns in characters (code
// points; each byte that is not valid UTF-8 counts as one). The tokenizer
// reads one character ahead: `pos()` is the position just after the current
// token, which is where the look-ahead character starts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/input.h"

namespace parvel::bf {

struct Position {
    int64_t line = 1;
    int64_t column = 1;
    // "<input>:LINE:COL"
    std::string String() const;
};

enum class Token : uint8_t { Eof, Ident, Int, Float, Char, String, RawString, Other };

class Tokenizer {
public:
    // Reads `in`; lexical diagnostics are appended to `diagnostics`, or
    // written to standard error when it is null.
    explicit Tokenizer(Input& in, std::string* diagnostics = nullptr) : in_(in), diag_(diagnostics) {}

    // Reads the next token. At the end of the input it returns Eof, with an
    // empty text, as often as it is called; an input that cannot be read
    // ends there too, and the parser reports the input's error.
    Token scan();
    // The bytes of the current token exactly as written.
    std::string_view text() const { return text_; }
    // The position just after the current token.
    Position pos() const;

private:
    static constexpr int32_t eofChar = -1;
    static constexpr int32_t noChar = -2;

    int32_t readChar();
    int peekByte(int k);
    void advance();
    void report(const Position& at, const std::string& message);
    void fault(const std::string& message) { report(start_, message); }

    void scanIdentifier();
    Token scanNumber(bool seenDot);
    int digits(int base, int32_t* invalid);
    int scanString(int32_t quote);
    void scanEscape(int32_t quote);
    void scanDigits(int base, int n);
    void scanRawString();
    void scanComment();

    Input& in_;
    std::string* diag_;

    // Bytes read from the input but not yet decoded.
    int pending_[4] = {};
    int nbPending_ = 0;

    // The look-ahead character: its code point (or eofChar / noChar), its
    // bytes, and the fault to report once it is consumed.
    int32_t ch_ = noChar;
    char chBytes_[4] = {};
    int chLen_ = 0;
    const char* chFault_ = nullptr;

    // Counters of the characters read so far, the look-ahead included.
    int64_t line_ = 1;
    int64_t column_ = 0;       // characters read on the current line
    int64_t lastLineLen_ = 0;  // length of the previous line, its line feed included
    int lastCharLen_ = 0;      // bytes of the last character read, 0 after the end

    std::string text_;
    bool collecting_ = false;
    Position start_;  // where the current token (or comment) starts
};

}  // namespace parvel::bf
