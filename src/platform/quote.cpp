/*
 * Renders text and single bytes as quoted, escaped strings for messages. Text is decoded one UTF-8
 * sequence at a time, and each code point is then either written back as UTF-8 or replaced by an
 * escape. Bytes that do not decode are escaped singly, while a lone byte skips decoding and is
 * taken as a code point directly.
 */
#include "platform/quote.h"

#include <cstdint>
#include <cstdio>

namespace parvel {
namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the
// bytes there are not a valid, shortest-form encoding.
size_t decodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and the check keeps the loop below
    // within bounds.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six low bits: C3 A9 starts with cp = 3 and becomes 3 * 64 +
        // 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms, such as C0 80, which decodes to 0 although two bytes
    // must encode at least 0x80. Surrogates and values beyond Unicode's range are refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Printable in the sense of the message texts: no control characters (C0,
// DEL, C1), no soft hyphen, no line or paragraph separators, no BOM.
bool printable(uint32_t cp) {
    if (cp < 0x20 || cp == 0x7F) return false;
    if (cp >= 0x80 && cp < 0xA0) return false;
    if (cp == 0xAD || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return false;
    if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;
    return true;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendEscaped(std::string& out, uint32_t cp, char quoteChar) {
    char buf[16];
    switch (cp) {
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\v': out += "\\v"; return;
        case '\\': out += "\\\\"; return;
        default: break;
    }
    // Only the quote character in use is escaped, so an apostrophe inside double quotes stays as
    // it is.
    if (cp == static_cast<uint32_t>(quoteChar)) {
        out += '\\';
        out += quoteChar;
        return;
    }
    if (printable(cp)) {
        appendUtf8(out, cp);
        return;
    }
    if (cp < 0x80) {
        std::snprintf(buf, sizeof buf, "\\x%02x", cp);
    } else if (cp < 0x10000) {
        std::snprintf(buf, sizeof buf, "\\u%04x", cp);
    } else {
        std::snprintf(buf, sizeof buf, "\\U%08x", cp);
    }
    out += buf;
}

}  // namespace

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t len = decodeUtf8(text, i, cp);
        // Skipping just one byte lets decoding resume at the next: C3 followed by 'A' gives \xc3A,
        // with the letter kept.
        if (len == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[i]));
            out += buf;
            ++i;
            continue;
        }
        appendEscaped(out, cp, '"');
        i += len;
    }
    out += '"';
    return out;
}

std::string quoteByte(unsigned char byte) {
    std::string out = "'";
    // Byte 0xE9 comes out as é, encoded in two bytes, whereas quote would show the same lone byte
    // as \xe9.
    appendEscaped(out, byte, '\'');
    out += '\'';
    return out;
}

}  // namespace parvel
