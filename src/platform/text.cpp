/*
 * Turns text into integers and white-space-separated fields, and errno values into message text.
 * The three public functions are independent and keep no state; splitFields relies on spaceAt,
 * which recognises white space by its UTF-8 bytes. parseInt64 reports bad input through its
 * Expected result.
 */
#include "platform/text.h"

#include <cctype>
#include <cstring>

#include "platform/quote.h"

namespace parvel {

Expected<int64_t> parseInt64(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return Error("parsing " + quote(text) + ": invalid syntax");
    // Accumulate as a negative number so that INT64_MIN is reachable.
    int64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Checked even after an overflow, so an overlong number with a stray letter reports
        // invalid syntax, not a range error.
        if (c < '0' || c > '9') return Error("parsing " + quote(text) + ": invalid syntax");
        const int d = c - '0';
        if (!overflow) {
            // Division truncates toward zero, which makes this limit exact. With value at
            // -922337203685477580, digit 8 passes and gives INT64_MIN; digit 9 raises the limit to
            // -922337203685477579 and overflows.
            if (value < (INT64_MIN + d) / 10) {
                overflow = true;
            } else {
                value = value * 10 - d;
            }
        }
    }
    // INT64_MIN cannot be negated, so 9223372036854775808 needs its minus sign.
    if (overflow || (!negative && value == INT64_MIN)) {
        return Error("parsing " + quote(text) + ": value out of range");
    }
    return negative ? value : -value;
}

namespace {

// Length of the white-space character at s[i], or 0 when there is none.
size_t spaceAt(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || (b >= '\t' && b <= '\r')) return 1;
    if (b < 0x80) return 0;
    // Reads 0 past the end, so a sequence cut short matches nothing.
    auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
    if (b == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
    if (b == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;  // U+1680
    if (b == 0xE2 && at(1) == 0x80) {
        const unsigned c = at(2);
        if ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) return 3;
    }
    if (b == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
    if (b == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
    return 0;
}

}  // namespace

std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < text.size()) {
        size_t sp;
        while (i < text.size() && (sp = spaceAt(text, i)) != 0) i += sp;
        if (i == text.size()) break;
        const size_t start = i;
        while (i < text.size() && spaceAt(text, i) == 0) ++i;
        // The fields are views into the caller's characters and must not outlive them.
        fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

std::string osErrorText(int errnum) {
    std::string text = std::strerror(errnum);
    // A second capital blocks the change, so a leading acronym stays intact.
    if (!text.empty() && std::isupper(static_cast<unsigned char>(text[0])) &&
        (text.size() < 2 || !std::isupper(static_cast<unsigned char>(text[1])))) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

}  // namespace parvel
