// The listed registry tags as the composer shows them: role, interface text keys, capabilities,
// and whether each can be used now.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explicit_tags/explicit_tags.hpp"
#include "foundation/record.hpp"

namespace vask::explicit_tags {

struct ExplicitTagDefinitionV1 {
  ExplicitTagId id = ExplicitTagId::mail;
  std::string role;  // "primary" or "source"
  std::string label_key;
  std::string description_key;
  std::vector<std::string> capability_ids;
  bool available = false;
  // "air_gap_enabled" or "capability_unavailable"; left out of the JSON while available.
  std::optional<std::string> unavailable_reason_code;

  friend bool operator==(const ExplicitTagDefinitionV1&, const ExplicitTagDefinitionV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ExplicitTagDefinitionV1;
    return open_record("ExplicitTagDefinitionV1", required(&T::id, "id"),
                       required(&T::role, "role"), required(&T::label_key, "labelKey"),
                       required(&T::description_key, "descriptionKey"),
                       required(&T::capability_ids, "capabilityIds"),
                       required(&T::available, "available"),
                       optional(&T::unavailable_reason_code, "unavailableReasonCode")
                           .omit_when_absent());
  }
};

// The 16 listed tags in registry order (diagnose is never listed). A tag is available when every
// capability is model-selectable and it is not a network tag (search, google, gmail, drive) while
// air-gap mode is on; air gap wins as the reason.
std::vector<ExplicitTagDefinitionV1> explicit_tag_definitions(
    const std::function<bool(std::string_view)>& is_model_selectable, bool air_gap_mode);

}  // namespace vask::explicit_tags
