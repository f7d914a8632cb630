// The fifteen built-in cloud providers compiled into the program, their lookup by id, and the
// directory through which the credential vault and the setup journey see them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "credentials/provider_directory.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"
#include "provider_catalog/provider_protocol.hpp"

namespace vask::provider_catalog {

inline constexpr std::string_view kBuiltInCatalogVersion = "1.0.1";

struct BuiltInModel {
  std::string_view model_id;
  std::string_view display_name;
  std::uint32_t context_window;
  std::uint32_t max_output_tokens;
};

// One entry of the built-in table: static data that lives for the whole process.
struct ProviderDescriptor {
  std::string_view provider_id;
  std::string_view display_name;
  std::string_view display_name_key;
  std::string_view origin;  // "https://" and the host, no path, port or trailing slash
  std::string_view endpoint_path;
  std::string_view default_model_id;
  std::span<const BuiltInModel> models;
  std::string_view credential_account;  // "provider." followed by the provider id
  ProviderProtocol protocol;
  bool supports_strict_json_schema;
};

// The built-in table, in catalog order.
std::span<const ProviderDescriptor> built_in_providers();

// The built-in entry whose id equals `provider_id` byte for byte, or UnknownProvider. Never
// consults the signed catalog or custom providers.
std::expected<const ProviderDescriptor*, ProviderCatalogError> provider(
    std::string_view provider_id);

// The owned descriptor of a built-in entry: every field but the credential account, `custom`
// false.
CloudProviderDescriptor to_cloud_provider_descriptor(const ProviderDescriptor& entry);

// The built-in table as the credential vault and the setup-journey store ask for it.
class BuiltInProviderDirectory final : public credentials::ProviderDirectory {
 public:
  std::optional<credentials::BuiltInProviderEntry> built_in_provider(
      std::string_view provider_id) const override;
};

}  // namespace vask::provider_catalog
