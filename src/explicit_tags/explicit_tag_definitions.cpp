#include "explicit_tags/explicit_tag_definitions.hpp"

#include <algorithm>

namespace vask::explicit_tags {
namespace {

bool is_network_tag(ExplicitTagId tag) {
  using enum ExplicitTagId;
  return tag == search || tag == google || tag == gmail || tag == drive;
}

}  // namespace

std::vector<ExplicitTagDefinitionV1> explicit_tag_definitions(
    const std::function<bool(std::string_view)>& is_model_selectable, bool air_gap_mode) {
  std::vector<ExplicitTagDefinitionV1> definitions;
  for (const auto& entry : enum_texts(ExplicitTagId{})) {
    if (entry.value == ExplicitTagId::diagnose) continue;
    ExplicitTagDefinitionV1 definition;
    definition.id = entry.value;
    definition.role = std::string(explicit_tag_role_text(entry.value));
    definition.label_key = "chat.explicitTags." + std::string(entry.text);
    definition.description_key = definition.label_key + "Description";
    const auto ids = tag_capability_ids(entry.value);
    definition.capability_ids.assign(ids.begin(), ids.end());
    const bool capable = std::ranges::all_of(ids, is_model_selectable);
    if (is_network_tag(entry.value) && air_gap_mode) {
      definition.unavailable_reason_code = "air_gap_enabled";
    } else if (!capable) {
      definition.unavailable_reason_code = "capability_unavailable";
    }
    definition.available = !definition.unavailable_reason_code;
    definitions.push_back(std::move(definition));
  }
  return definitions;
}

}  // namespace vask::explicit_tags
