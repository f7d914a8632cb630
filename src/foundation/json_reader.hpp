// The one strict reader of JSON text. Every JSON text the program reads (stored records, model
// output, documents, manifests) goes through read_json, never through the library's parse():
// exactly one value, duplicate keys refused, input size, nesting depth and number of values
// bounded, invalid UTF-8 refused, and error messages that never quote the input.
#pragma once

#include <cstddef>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/json.hpp"

namespace vask::foundation {

inline constexpr std::string_view kJsonTooLarge = "json_too_large";
inline constexpr std::string_view kJsonInvalid = "json_invalid";
inline constexpr std::string_view kJsonTooManyValues = "json_too_many_values";

enum class DuplicateKeys {
  refuse,     // a second member with the same key in one object is an error
  last_wins,  // the later value replaces the earlier one, which keeps its (first) position
};

struct JsonReadLimits {
  std::size_t max_bytes = 16 * 1024 * 1024;  // longer texts are refused before any parsing
  std::size_t max_depth = 128;               // arrays and objects open at once; 0 allows scalars only
  DuplicateKeys duplicate_keys = DuplicateKeys::refuse;
};

// Reads `text` as exactly one JSON value; white space may surround it, anything else after it is
// an error. A leading byte order mark is refused. A number written without fraction or exponent
// that fits 64 bits is an integer (unsigned when non-negative, signed when negative, so "-0" is
// the integer 0); every other number is a double ("1.50" reads as 1.5, "1e2" as the double 100.0);
// a number too large for a double is an error. Escapes naming a lone UTF-16 surrogate ("\ud800")
// are refused.
//
// Errors:
//  - kJsonTooLarge when `text` is longer than limits.max_bytes;
//  - kJsonTooManyValues when `text` holds more values than max_bytes / 16, or 65,536 when
//    that is more (scalars, arrays, objects and member names each count one), with the position
//    of the first value over the bound, e.g. "more than 1048576 values at line 1 column 3145729";
//  - kJsonInvalid otherwise, with an English message naming what was wrong and where, e.g.
//    "duplicate key at line 3 column 5" or "unexpected end of input at line 2 column 1". Lines
//    are counted by '\n' and columns in bytes, both from 1; the position is the first byte of the
//    offending key, token or UTF-8 sequence (the end of the text for a truncated input).
// Messages never contain any part of `text`.
//
// Nesting deeper than limits.max_depth is refused while reading, so a hostile input cannot
// exhaust the stack; the bound on values keeps what a text of many tiny values costs in memory to
// a few times max_bytes.
Result<Json> read_json(std::string_view text, const JsonReadLimits& limits = {});

}  // namespace vask::foundation
