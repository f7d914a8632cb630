#include "turns/answers/internal/model_json.hpp"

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

}  // namespace vask::turns::answers::internal
