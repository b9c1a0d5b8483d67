// The formula tokenizer: a character reader with one character of
// look-ahead, and the scanners of each token kind.
//
// The counters follow the characters read, the look-ahead included, so that
// the position of the look-ahead character is at once the start of the next
// token and the position just after the current one. A line feed moves the
// counters to the next line as soon as it is read; `pos` then still reports
// the end of the line it closes.
#include "bf/tokenizer.h"

#include <cstdio>

#include "bf/unicode_classes.h"
#include "platform/quote.h"

namespace parvel::bf {
namespace {

bool isDecimal(int32_t ch) { return ch >= '0' && ch <= '9'; }
bool isHex(int32_t ch) { return isDecimal(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }
bool isLetter(int32_t ch) {
    if (ch < 0x80) return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    return isUnicodeLetter(static_cast<uint32_t>(ch));
}
bool isDigit(int32_t ch) {
    if (ch < 0x80) return isDecimal(ch);
    return isUnicodeDigit(static_cast<uint32_t>(ch));
}
bool isIdentStart(int32_t ch) { return ch == '_' || (ch >= 0 && isLetter(ch)); }
bool isIdentPart(int32_t ch) { return ch == '_' || (ch >= 0 && (isLetter(ch) || isDigit(ch))); }

// Lower case for ASCII letters; other values are only compared with letters.
int32_t lower(int32_t ch) { return ch | ('a' - 'A'); }

int digitVal(int32_t ch) {
    if (isDecimal(ch)) return ch - '0';
    if (lower(ch) >= 'a' && lower(ch) <= 'f') return lower(ch) - 'a' + 10;
    return 16;
}

std::string litname(int32_t prefix) {
    switch (prefix) {
        case 'x': return "hexadecimal literal";
        case 'o':
        case '0': return "octal literal";
        case 'b': return "binary literal";
        default: return "decimal literal";
    }
}

// The index of the first "_" in a number's text that does not stand
// between two digits (a base prefix counts as a digit), or -1.
long invalidSep(std::string_view x) {
    int32_t x1 = ' ';  // the prefix letter, if any
    int32_t d = '.';   // the previous class: '_', '0' for a digit, '.' otherwise
    size_t i = 0;
    if (x.size() >= 2 && x[0] == '0') {
        x1 = lower(static_cast<unsigned char>(x[1]));
        if (x1 == 'x' || x1 == 'o' || x1 == 'b') {
            d = '0';
            i = 2;
        }
    }
    for (; i < x.size(); ++i) {
        const int32_t p = d;
        d = static_cast<unsigned char>(x[i]);
        if (d == '_') {
            if (p != '0') return static_cast<long>(i);
        } else if (isDecimal(d) || (x1 == 'x' && isHex(d))) {
            d = '0';
        } else {
            if (p == '_') return static_cast<long>(i) - 1;
            d = '.';
        }
    }
    if (d == '_') return static_cast<long>(x.size()) - 1;
    return -1;
}

}  // namespace

std::string Position::String() const { return "<input>:" + std::to_string(line) + ":" + std::to_string(column); }

Position Tokenizer::pos() const {
    if (column_ > 0) return {line_, column_};
    if (lastLineLen_ > 0) return {line_ - 1, lastLineLen_};
    return {1, 1};
}

int Tokenizer::peekByte(int k) {
    while (nbPending_ <= k) {
        const int b = in_.get();
        if (b < 0) return b;
        pending_[nbPending_++] = b;
    }
    return pending_[k];
}

// Decodes the next character. Bytes that do not start a valid, shortest
// UTF-8 sequence are read one at a time, each as U+FFFD with a fault.
int32_t Tokenizer::readChar() {
    chLen_ = 0;
    chFault_ = nullptr;
    const int b0 = peekByte(0);
    if (b0 < 0) {
        // The end of the input counts as one more column, once.
        if (lastCharLen_ > 0) ++column_;
        lastCharLen_ = 0;
        return eofChar;
    }
    int width = 1;
    int32_t cp = b0;
    if (b0 >= 0x80) {
        int len = 0, lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
        else if (b0 == 0xE0) len = 3, lo = 0xA0;
        else if (b0 >= 0xE1 && b0 <= 0xEC) len = 3;
        else if (b0 == 0xED) len = 3, hi = 0x9F;
        else if (b0 >= 0xEE && b0 <= 0xEF) len = 3;
        else if (b0 == 0xF0) len = 4, lo = 0x90;
        else if (b0 >= 0xF1 && b0 <= 0xF3) len = 4;
        else if (b0 == 0xF4) len = 4, hi = 0x8F;
        bool valid = len > 0;
        for (int k = 1; valid && k < len; ++k) {
            const int b = peekByte(k);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) valid = false;
        }
        if (valid) {
            width = len;
            cp = b0 & (0x7F >> len);
            for (int k = 1; k < len; ++k) cp = (cp << 6) | (pending_[k] & 0x3F);
        } else {
            cp = 0xFFFD;
            chFault_ = "invalid UTF-8 encoding";
        }
    }
    for (int k = 0; k < width; ++k) chBytes_[k] = static_cast<char>(pending_[k]);
    chLen_ = width;
    for (int k = width; k < nbPending_; ++k) pending_[k - width] = pending_[k];
    nbPending_ -= width;

    lastCharLen_ = width;
    ++column_;
    if (cp == 0) chFault_ = "invalid character NUL";
    if (cp == '\n') {
        ++line_;
        lastLineLen_ = column_;
        column_ = 0;
    }
    return cp;
}

// Consumes the look-ahead character into the current token and reads the
// next one. A fault of the consumed character is reported now, at the start
// of the token that holds it.
void Tokenizer::advance() {
    if (ch_ >= 0) {
        if (collecting_) text_.append(chBytes_, static_cast<size_t>(chLen_));
        if (chFault_) report(start_, chFault_);
    }
    ch_ = readChar();
}

void Tokenizer::report(const Position& at, const std::string& message) {
    const std::string line = at.String() + ": " + message + "\n";
    if (diag_) {
        *diag_ += line;
    } else {
        std::fputs(line.c_str(), stderr);
    }
}

Token Tokenizer::scan() {
    if (ch_ == noChar) ch_ = readChar();
    for (;;) {
        while (ch_ == ' ' || ch_ == '\t' || ch_ == '\n' || ch_ == '\r') advance();
        start_ = pos();
        text_.clear();
        collecting_ = true;
        Token tok = Token::Other;
        if (isIdentStart(ch_)) {
            scanIdentifier();
            tok = Token::Ident;
        } else if (isDecimal(ch_)) {
            tok = scanNumber(false);
        } else {
            switch (ch_) {
                case eofChar: tok = Token::Eof; break;
                case '"':
                    scanString('"');
                    advance();
                    tok = Token::String;
                    break;
                case '\'':
                    if (scanString('\'') != 1) fault("invalid char literal");
                    advance();
                    tok = Token::Char;
                    break;
                case '`':
                    scanRawString();
                    advance();
                    tok = Token::RawString;
                    break;
                case '.':
                    advance();
                    if (isDecimal(ch_)) tok = scanNumber(true);
                    break;
                case '/':
                    advance();
                    if (ch_ == '/' || ch_ == '*') {
                        collecting_ = false;
                        scanComment();
                        continue;
                    }
                    break;
                default: advance(); break;
            }
        }
        collecting_ = false;
        return tok;
    }
}

void Tokenizer::scanIdentifier() {
    advance();
    while (isIdentPart(ch_)) advance();
}

// Reads a run of digits of `base` and "_" separators. Decimal digits too
// large for a base up to 10 are read as well and the first is recorded in
// `invalid`. Returns bit 0 set when a digit was read, bit 1 for a separator.
int Tokenizer::digits(int base, int32_t* invalid) {
    int digsep = 0;
    if (base <= 10) {
        const int32_t max = '0' + base;
        while (isDecimal(ch_) || ch_ == '_') {
            int ds = 1;
            if (ch_ == '_') {
                ds = 2;
            } else if (ch_ >= max && invalid && *invalid == 0) {
                *invalid = ch_;
            }
            digsep |= ds;
            advance();
        }
    } else {
        while (isHex(ch_) || ch_ == '_') {
            digsep |= ch_ == '_' ? 2 : 1;
            advance();
        }
    }
    return digsep;
}

// A number starting at the look-ahead digit, or, with `seenDot`, after a
// "." already consumed.
Token Tokenizer::scanNumber(bool seenDot) {
    int base = 10;
    int32_t prefix = 0;  // 0 decimal, '0' old-style octal, 'x', 'o' or 'b'
    int digsep = 0;
    int32_t invalid = 0;
    Token tok = Token::Int;
    if (!seenDot) {
        if (ch_ == '0') {
            advance();
            switch (lower(ch_)) {
                case 'x':
                    advance();
                    base = 16, prefix = 'x';
                    break;
                case 'o':
                    advance();
                    base = 8, prefix = 'o';
                    break;
                case 'b':
                    advance();
                    base = 2, prefix = 'b';
                    break;
                default: base = 8, prefix = '0', digsep = 1; break;  // the 0 is a digit
            }
        }
        digsep |= digits(base, &invalid);
        if (ch_ == '.') {
            advance();
            seenDot = true;
        }
    }
    if (seenDot) {
        tok = Token::Float;
        if (prefix == 'o' || prefix == 'b') fault("invalid radix point in " + litname(prefix));
        digsep |= digits(base, &invalid);
    }
    if ((digsep & 1) == 0) fault(litname(prefix) + " has no digits");

    const int32_t e = lower(ch_);
    if (e == 'e' || e == 'p') {
        if (e == 'e' && prefix != 0 && prefix != '0') {
            fault(quoteByte(static_cast<unsigned char>(ch_)) + " exponent requires decimal mantissa");
        } else if (e == 'p' && prefix != 'x') {
            fault(quoteByte(static_cast<unsigned char>(ch_)) + " exponent requires hexadecimal mantissa");
        }
        advance();
        tok = Token::Float;
        if (ch_ == '+' || ch_ == '-') advance();
        const int ds = digits(10, nullptr);
        digsep |= ds;
        if ((ds & 1) == 0) fault("exponent has no digits");
    } else if (prefix == 'x' && tok == Token::Float) {
        fault("hexadecimal mantissa requires a 'p' exponent");
    }
    if (tok == Token::Int && invalid != 0) {
        fault("invalid digit " + quoteByte(static_cast<unsigned char>(invalid)) + " in " + litname(prefix));
    }
    if ((digsep & 2) != 0 && invalidSep(text_) >= 0) fault("'_' must separate successive digits");
    return tok;
}

// Reads a quoted literal up to its closing quote, which is left as the
// look-ahead. Returns the number of characters inside (an escape counts as
// one). A line feed or the end of the input ends an unterminated literal.
int Tokenizer::scanString(int32_t quote) {
    int n = 0;
    advance();  // the opening quote
    while (ch_ != quote) {
        if (ch_ == '\n' || ch_ < 0) {
            fault("literal not terminated");
            return n;
        }
        if (ch_ == '\\') {
            scanEscape(quote);
        } else {
            advance();
        }
        ++n;
    }
    return n;
}

void Tokenizer::scanEscape(int32_t quote) {
    advance();  // the backslash
    switch (ch_) {
        case 'a':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
        case 'v':
        case '\\': advance(); return;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': scanDigits(8, 3); return;
        case 'x':
            advance();
            scanDigits(16, 2);
            return;
        case 'u':
            advance();
            scanDigits(16, 4);
            return;
        case 'U':
            advance();
            scanDigits(16, 8);
            return;
        default:
            if (ch_ == quote) {
                advance();
                return;
            }
            // The character after the backslash is left for the literal's
            // own loop: a quote there still closes the literal.
            fault("invalid char escape");
            return;
    }
}

void Tokenizer::scanDigits(int base, int n) {
    while (n > 0 && digitVal(ch_) < base) {
        advance();
        --n;
    }
    if (n > 0) fault("invalid char escape");
}

void Tokenizer::scanRawString() {
    advance();  // the opening backquote
    while (ch_ != '`') {
        if (ch_ < 0) {
            fault("literal not terminated");
            return;
        }
        advance();
    }
}

// Skips a comment whose "/" is consumed and whose second character ("/" or
// "*") is the look-ahead.
void Tokenizer::scanComment() {
    if (ch_ == '/') {
        advance();
        while (ch_ != '\n' && ch_ >= 0) advance();
        return;
    }
    advance();  // the "*"
    for (;;) {
        if (ch_ < 0) {
            fault("comment not terminated");
            return;
        }
        const int32_t c0 = ch_;
        advance();
        if (c0 == '*' && ch_ == '/') {
            advance();
            return;
        }
    }
}

}  // namespace parvel::bf
