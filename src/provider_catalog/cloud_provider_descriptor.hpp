// The owned description of one cloud provider, whichever source it came from (the built-in table,
// the signed remote catalog or the user's custom endpoints), with its JSON form and reading rules.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "provider_catalog/provider_protocol.hpp"

namespace vask::provider_catalog {

struct CloudModelDescriptor {
  std::string model_id;
  std::string display_name;
  std::uint32_t context_window = 0;
  std::uint32_t max_output_tokens = 0;

  friend bool operator==(const CloudModelDescriptor&, const CloudModelDescriptor&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CloudModelDescriptor;
    return closed_record("CloudModelDescriptor", required(&T::model_id, "modelId"),
                         required(&T::display_name, "displayName"),
                         required(&T::context_window, "contextWindow"),
                         required(&T::max_output_tokens, "maxOutputTokens"));
  }
};

struct CloudProviderDescriptor {
  std::string provider_id;
  std::string display_name;
  std::string display_name_key;
  ProviderProtocol protocol = ProviderProtocol::open_ai_chat_completions;
  bool supports_strict_json_schema = false;
  std::string origin;         // scheme and host (and port), no trailing slash
  std::string endpoint_path;  // may hold "{model}"
  std::string default_model_id;
  std::vector<CloudModelDescriptor> models;
  bool custom = false;

  friend bool operator==(const CloudProviderDescriptor&, const CloudProviderDescriptor&) = default;

  // The first model whose id equals `model_id` byte for byte, or UnknownModel.
  std::expected<const CloudModelDescriptor*, ProviderCatalogError> model(
      std::string_view model_id) const;
};

// The compact-JSON object of `descriptor`: providerId, displayName, displayNameKey, protocol,
// supportsStrictJsonSchema, origin, endpointPath, defaultModelId, models, custom.
foundation::Json write_cloud_provider_descriptor(const CloudProviderDescriptor& descriptor);

// Reads a descriptor from an object (keys in any order) or from the positional array providerId,
// displayName, displayNameKey, protocol, origin, endpointPath, defaultModelId, models[, custom[,
// supportsStrictJsonSchema]]. Unknown keys are refused; `custom` defaults to false. An absent or
// null strict flag is derived: true only for a non-custom descriptor whose id, origin and
// protocol equal a built-in entry that supports strict schemas. Checks nothing else.
// Errors: the record reader's (code json_record_invalid).
foundation::Result<CloudProviderDescriptor> read_cloud_provider_descriptor(
    const foundation::Json& json);

// The same from JSON text, read with the strict reader (duplicate keys refused).
foundation::Result<CloudProviderDescriptor> read_cloud_provider_descriptor_text(
    std::string_view text);

// A descriptor as a document stated it: the descriptor with its flag settled, and the flag exactly
// as given (absent when the document left it out or wrote null).
struct StatedCloudProviderDescriptor {
  CloudProviderDescriptor descriptor;
  std::optional<bool> declared_strict_json_schema;
};

foundation::Result<StatedCloudProviderDescriptor> read_stated_cloud_provider_descriptor(
    const foundation::Json& json);

}  // namespace vask::provider_catalog
