// Indented JSON text for files people may open (the effect journal and the receipts inside it).
// Scalars are laid out exactly as by the compact writer; only white space is added.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/json.hpp"

namespace vask::execution::receipts {

// `value` with one object member or array element per line. A line at nesting level n (the
// value itself at level `depth`) is indented n * `indent_step` spaces; members are written
// "key": value; a closing brace or bracket stands on its own line at its opening's level.
// Empty objects and arrays are written {} and []. The first line (the opening) is not indented
// and no line feed follows the last, so the text can be placed after a key of an enclosing
// document that is written at level `depth`.
std::string write_pretty_json(const foundation::Json& value, std::size_t indent_step,
                              std::size_t depth);

}  // namespace vask::execution::receipts
