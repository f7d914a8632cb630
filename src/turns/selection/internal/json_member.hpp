// The one member lookup of the selection readers.
#pragma once

#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::selection {

// `(*object)[key]`, or nullptr when `object` is null, not an object or has no such member.
inline const foundation::Json* json_member(const foundation::Json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto found = object->find(key);
  return found == object->end() ? nullptr : &*found;
}

inline const foundation::Json* json_member(const foundation::Json& object, std::string_view key) {
  return json_member(&object, key);
}

}  // namespace vask::turns::selection
