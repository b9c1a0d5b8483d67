// Quoting of texts inside messages.
//
// `quote` is the %q of every message: the text in double quotes, with
// backslash escapes for quotes, backslashes, control characters and bytes
// that are not valid UTF-8 (\x..), printable characters as they are.
// `quoteByte` is %q of a single byte: the byte read as the code point of the
// same value, in single quotes ('c', '\n', '\x00', 'é').
#pragma once

#include <string>
#include <string_view>

namespace parvel {

std::string quote(std::string_view text);
std::string quoteByte(unsigned char byte);

}  // namespace parvel
