#include "turns/answers/internal/model_json.hpp"

#include "foundation/unicode_text.hpp"

namespace vask::turns::answers::internal {

using foundation::Json;

Json member_or_null(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? Json(nullptr) : *it;
}

const Json* array_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it != value.end() && it->is_array() ? &*it : nullptr;
}

const std::string* string_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t bytes = 0;
  for (std::size_t taken = 0; taken < count && bytes < text.size(); ++taken) {
    // One unit: the shortest non-empty prefix the cut accepts (a whole character or one invalid
    // byte).
    const std::string_view rest = text.substr(bytes);
    std::size_t unit = 0;
    for (std::size_t limit = 1; unit == 0; ++limit) {
      unit = foundation::cut_to_byte_limit(rest, limit).size();
    }
    bytes += unit;
  }
  return std::string(text.substr(0, bytes));
}

}  // namespace vask::turns::answers::internal
