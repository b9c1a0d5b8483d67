// Unicode character classes used by the formula tokenizer.
#pragma once

#include <cstdint>

namespace parvel::bf {

// General categories Lu, Ll, Lt, Lm and Lo.
bool isUnicodeLetter(uint32_t cp);
// General category Nd.
bool isUnicodeDigit(uint32_t cp);

}  // namespace parvel::bf
