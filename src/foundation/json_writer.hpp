// Our own writers of JSON text. Every stored or digested JSON text comes from here, never from
// the library's dump(), whose escapes and number forms differ and which throws on invalid UTF-8.
//
// The compact and canonical writers add no white space; the indented one adds only white space.
// All lay out scalars the same way:
//  - strings: `"` and `\` get a backslash; U+0008, U+0009, U+000A, U+000C and U+000D are written
//    \b \t \n \f \r; every other byte below 0x20 as \u00xx with lower-case hex; every other byte
//    (solidus, U+007F, all of non-ASCII) as itself. String bytes are not validated.
//  - integers, signed or unsigned, in plain decimal.
//  - doubles in the shortest decimal form that reads back to the same double, always with a point
//    or an exponent. With the shortest digits d1..dn and the value 0.d1..dn × 10^k:
//      0 < k <= 16, n <= k  digits, k-n zeros, ".0"            1.0  100.0  1000000000000000.0
//      0 < k <= 16, n > k   the point after the k-th digit     12.5
//      -5 < k <= 0          "0.", -k zeros, digits             0.5  0.00001
//      otherwise            d1, "." and the rest when n > 1, "e", the sign ("+" or "-") and
//                           k-1 without leading zeros         1e-6  1e+16  1.5e+16  1e+21
//    A negative number gets "-" in front; zero is 0.0 and negative zero -0.0. Non-finite doubles
//    (which JSON cannot hold) and binary values are written as null.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/json.hpp"

namespace vask::foundation {

// The compact text of `value`, object members in the value's own (insertion) order.
std::string write_compact_json(const Json& value);

// The canonical text of `value`: compact, with the members of every object sorted by the bytes of
// their keys (unsigned, a prefix first) at every depth; arrays keep their order.
std::string canonical_json_string(const Json& value);

// `value` with one object member or array element per line, for files people may open. A line at
// nesting level n (the value itself at level `depth`) is indented n * `indent_step` spaces;
// members are written "key": value; a closing brace or bracket stands on its own line at its
// opening's level. Empty objects and arrays are written {} and []. The first line (the opening) is
// not indented and no line feed follows the last, so the text can be placed after a key of an
// enclosing document written at level `depth`.
std::string write_pretty_json(const Json& value, std::size_t indent_step, std::size_t depth);

}  // namespace vask::foundation
