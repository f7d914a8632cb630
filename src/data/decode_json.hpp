// Turns the JSON text of a stored column back into its typed value. A column that does not read
// is corrupt data, reported for the entity kind and field the caller names; it is never repaired.
#pragma once

#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"

namespace vask::data {

// Reads `text` as exactly one JSON value of type T (a record, a list, an enumeration, or Json for
// any value). Fails with "data_corrupt" for `entity_kind` and `field`, the reader's own message as
// the diagnostic. The text is only read.
template <class T>
std::expected<T, NativeDataError> decode_json(std::string_view text, std::string_view entity_kind,
                                              std::string_view field) {
  auto value = foundation::read_json(text);
  if (!value) return std::unexpected(NativeDataError::field(kDataCorrupt, entity_kind, field, value.error().message));
  auto typed = foundation::read_json_value<T>(*value);
  if (!typed) return std::unexpected(NativeDataError::field(kDataCorrupt, entity_kind, field, typed.error().message));
  return std::move(*typed);
}

}  // namespace vask::data
