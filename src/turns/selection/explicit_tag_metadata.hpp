// The explicit-tag binding a committed user message was started with, read back from its
// metadata for a replay and for the orchestrator.
#pragma once

#include <optional>

#include "explicit_tags/explicit_tags.hpp"
#include "foundation/json.hpp"

namespace vask::turns::selection {

// The binding under "explicitTagBinding", or nothing when the metadata is not an object, has no
// such member, or holds a binding that does not read. Never fails.
std::optional<explicit_tags::ExplicitTagBindingV1> explicit_tag_binding_from_metadata(
    const foundation::Json& metadata);

}  // namespace vask::turns::selection
