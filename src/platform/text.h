// Text helpers shared by the line-based readers: decimal integers, splitting
// at white space, and the operating system's error texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace parvel {

// Parses a whole text as a decimal 64-bit integer with an optional + or -
// sign. Failures read `parsing "12a": invalid syntax` or
// `parsing "99999999999999999999": value out of range`.
Expected<int64_t> parseInt64(std::string_view text);

// Splits at runs of Unicode white space (blank, \t \n \v \f \r, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
// Bytes that are not valid UTF-8 are never white space.
std::vector<std::string_view> splitFields(std::string_view text);

// The C library's text for an errno value, starting in lower case as
// operating-system messages do inside our messages
// ("no such file or directory").
std::string osErrorText(int errnum);

}  // namespace parvel
