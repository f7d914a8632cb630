// Reading turn records from JSON text. The text goes through the strict reader; its syntax errors
// carry their line and column, and a repeated key is reported as the record readers name it:
// "duplicate field `key` at line L column C". The parsed value is then read by the record's own
// reader, whose errors pass up unchanged.
#pragma once

#include <string_view>

#include "foundation/error.hpp"
#include "foundation/json.hpp"

namespace vask::turns {

// Parses `text` as exactly one JSON value for a record reader.
foundation::Result<foundation::Json> read_record_text(std::string_view text);

// Parses `text` and hands the value to `reader` (a Result<T>(const Json&) callable).
template <class Reader>
auto read_record_text(std::string_view text, Reader&& reader)
    -> decltype(reader(std::declval<const foundation::Json&>())) {
  foundation::Result<foundation::Json> value = read_record_text(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return reader(*value);
}

}  // namespace vask::turns
