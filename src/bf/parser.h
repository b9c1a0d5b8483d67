// The reader of formula files.
//
// The language, from the loosest operator to the tightest; every binary
// operator is right-associative:
//
//   f ; g       conjunction of whole formulas (a final ";" is allowed)
//   f = g       equivalence
//   f -> g      implication ("-" and ">" are two tokens)
//   f | g       disjunction
//   f & g       conjunction
//   ^f          negation
//   (f)  {a, b, c}  name
//
// Braces hold an exactly-one set. Any token can be a name, punctuation
// included, but inside braces 25 reserved words (break, case, ... var;
// the list is in parser.cpp) are refused. The formula is built exactly as written,
// nothing is simplified, with one addition: when the file has exactly-one
// sets of five names or more, the result is the conjunction of the formula
// and the definitions of those sets' auxiliary variables (each distinct set
// once), so that a set means "exactly one" wherever it stands, under a
// negation too (see unique.h).
#pragma once

#include <cstdint>
#include <string>

#include "bf/formula.h"
#include "platform/error.h"
#include "platform/input.h"

namespace parvel::bf {

// What a parse may build before it gives up with an error rather than
// exhausting memory.
struct ParseLimits {
    // Formula nodes (a two-operand operator is one node, an equivalence
    // five, an exactly-one set about ten per name).
    uint64_t maxNodes = uint64_t{1} << 27;
    // Bytes of auxiliary names of all exactly-one sets of the formula.
    uint64_t maxAuxNameBytes = uint64_t{1} << 31;
};

// Reads a whole formula. Lexical diagnostics go to `diagnostics`, or to
// standard error when it is null; they do not fail the parse.
Expected<Formula> Parse(Input& in, std::string* diagnostics = nullptr);
Expected<Formula> Parse(Input& in, const ParseLimits& limits, std::string* diagnostics = nullptr);

}  // namespace parvel::bf
