#include "provider_catalog/cloud_provider_descriptor.hpp"

#include <utility>

#include "foundation/json_reader.hpp"
#include "provider_catalog/built_in_providers.hpp"

namespace vask::provider_catalog {

namespace {

// The descriptor as read, in the positional order of its array form; the written form puts the
// strict flag fifth, so reading and writing use two layouts.
struct DescriptorAsRead {
  std::string provider_id;
  std::string display_name;
  std::string display_name_key;
  ProviderProtocol protocol = ProviderProtocol::open_ai_chat_completions;
  std::string origin;
  std::string endpoint_path;
  std::string default_model_id;
  std::vector<CloudModelDescriptor> models;
  bool custom = false;
  std::optional<bool> supports_strict_json_schema;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DescriptorAsRead;
    return closed_record("CloudProviderDescriptor", required(&T::provider_id, "providerId"),
                         required(&T::display_name, "displayName"),
                         required(&T::display_name_key, "displayNameKey"),
                         required(&T::protocol, "protocol"), required(&T::origin, "origin"),
                         required(&T::endpoint_path, "endpointPath"),
                         required(&T::default_model_id, "defaultModelId"),
                         required(&T::models, "models"), defaulted(&T::custom, "custom"),
                         optional(&T::supports_strict_json_schema, "supportsStrictJsonSchema")
                             .position_may_be_missing());
  }
};

bool built_in_strict_flag(const DescriptorAsRead& read) {
  if (read.custom) return false;
  auto entry = provider(read.provider_id);
  if (!entry) return false;
  return (*entry)->origin == read.origin && (*entry)->protocol == read.protocol &&
         (*entry)->supports_strict_json_schema;
}

}  // namespace

std::string_view provider_catalog_error_message(ProviderCatalogError error) {
  switch (error) {
    case ProviderCatalogError::UnknownProvider:
      return "provider identifier is not in the Zelk 2 catalog";
    case ProviderCatalogError::UnknownModel:
      return "model identifier is not available for this provider";
  }
  return "model identifier is not available for this provider";
}

std::expected<const CloudModelDescriptor*, ProviderCatalogError> CloudProviderDescriptor::model(
    std::string_view model_id) const {
  for (const CloudModelDescriptor& candidate : models) {
    if (candidate.model_id == model_id) return &candidate;
  }
  return std::unexpected(ProviderCatalogError::UnknownModel);
}

foundation::Json write_cloud_provider_descriptor(const CloudProviderDescriptor& descriptor) {
  foundation::Json object = foundation::Json::object();
  object["providerId"] = descriptor.provider_id;
  object["displayName"] = descriptor.display_name;
  object["displayNameKey"] = descriptor.display_name_key;
  object["protocol"] = std::string(foundation::enum_text(descriptor.protocol));
  object["supportsStrictJsonSchema"] = descriptor.supports_strict_json_schema;
  object["origin"] = descriptor.origin;
  object["endpointPath"] = descriptor.endpoint_path;
  object["defaultModelId"] = descriptor.default_model_id;
  object["models"] = foundation::write_json_value(descriptor.models);
  object["custom"] = descriptor.custom;
  return object;
}

foundation::Result<StatedCloudProviderDescriptor> read_stated_cloud_provider_descriptor(
    const foundation::Json& json) {
  foundation::Result<DescriptorAsRead> read = foundation::read_json_value<DescriptorAsRead>(json);
  if (!read) return std::unexpected(std::move(read.error()));
  StatedCloudProviderDescriptor stated;
  stated.declared_strict_json_schema = read->supports_strict_json_schema;
  CloudProviderDescriptor& descriptor = stated.descriptor;
  descriptor.supports_strict_json_schema =
      read->supports_strict_json_schema.value_or(built_in_strict_flag(*read));
  descriptor.provider_id = std::move(read->provider_id);
  descriptor.display_name = std::move(read->display_name);
  descriptor.display_name_key = std::move(read->display_name_key);
  descriptor.protocol = read->protocol;
  descriptor.origin = std::move(read->origin);
  descriptor.endpoint_path = std::move(read->endpoint_path);
  descriptor.default_model_id = std::move(read->default_model_id);
  descriptor.models = std::move(read->models);
  descriptor.custom = read->custom;
  return stated;
}

foundation::Result<CloudProviderDescriptor> read_cloud_provider_descriptor(
    const foundation::Json& json) {
  foundation::Result<StatedCloudProviderDescriptor> stated =
      read_stated_cloud_provider_descriptor(json);
  if (!stated) return std::unexpected(std::move(stated.error()));
  return std::move(stated->descriptor);
}

foundation::Result<CloudProviderDescriptor> read_cloud_provider_descriptor_text(
    std::string_view text) {
  foundation::Result<foundation::Json> json = foundation::read_json(text);
  if (!json) return std::unexpected(std::move(json.error()));
  return read_cloud_provider_descriptor(*json);
}

}  // namespace vask::provider_catalog
