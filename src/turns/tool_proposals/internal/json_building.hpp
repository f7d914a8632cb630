// Small builders for the fixed JSON values of the argument schemas: objects whose members are
// inserted in the order they are written, and arrays of texts.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "foundation/json.hpp"

namespace vask::turns::tool_proposals {

using JsonMember = std::pair<std::string_view, foundation::Json>;

// An object holding `members` in the given order.
foundation::Json json_object(std::initializer_list<JsonMember> members);

// An array of the given texts, in order.
foundation::Json json_texts(std::initializer_list<std::string_view> texts);

}  // namespace vask::turns::tool_proposals
