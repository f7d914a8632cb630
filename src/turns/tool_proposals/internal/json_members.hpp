// Looking up one member of a JSON value that may not be an object.
#pragma once

#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::tool_proposals {

// The member `name` of `value`, or nothing when `value` is not an object or lacks it.
inline const foundation::Json* json_member(const foundation::Json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  return found == value.end() ? nullptr : &*found;
}

}  // namespace vask::turns::tool_proposals
