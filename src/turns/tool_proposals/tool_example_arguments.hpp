// Worked example arguments shown to the content model beside the argument schemas of a few
// capabilities.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::tool_proposals {

// A fresh copy of the example `arguments` object of `capability_id` (compared byte for byte), or
// nothing for a capability without one.
std::optional<foundation::Json> tool_example_arguments(std::string_view capability_id);

}  // namespace vask::turns::tool_proposals
