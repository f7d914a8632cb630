#include "turns/selection/explicit_tag_metadata.hpp"

#include "foundation/record.hpp"
#include "turns/selection/internal/json_member.hpp"

namespace vask::turns::selection {

std::optional<explicit_tags::ExplicitTagBindingV1> explicit_tag_binding_from_metadata(
    const foundation::Json& metadata) {
  const foundation::Json* binding = json_member(metadata, "explicitTagBinding");
  if (binding == nullptr) return std::nullopt;
  auto read = foundation::read_json_value<explicit_tags::ExplicitTagBindingV1>(*binding);
  if (!read) return std::nullopt;
  return std::move(*read);
}

}  // namespace vask::turns::selection
