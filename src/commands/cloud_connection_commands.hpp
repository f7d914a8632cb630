// The work of the cloud connection commands: connect a built-in provider with a key, re-verify a
// saved connection, remove a provider's key and connection, and tell what still uses a provider.
// A key reaches the vault only after a connection test with that very key has passed.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud_transport/connection_test.hpp"
#include "commands/cloud_connection_error.hpp"
#include "credentials/credential_backend.hpp"
#include "data/store/data_store.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/secret_string.hpp"
#include "model_registry/model_connection_records.hpp"
#include "startup/startup_store.hpp"

namespace vask::commands {

// The stores the commands change: the vault, the data store and the setup-journey state.
struct CloudConnectionStores {
  const startup::StartupStore& startup;
  const data::store::DataStore& data;
  const credentials::CredentialBackend& credentials;
  // Test seam: when set, built-in providers are reached at this origin instead of their own.
  std::optional<std::string> built_in_origin_override;
  // Stops a connection test under way (the application's shut-down); it then fails as cancelled.
  foundation::CancellationToken cancellation = {};
};

template <class T>
using CloudConnectionResult = std::expected<T, CloudConnectionError>;

// Agreement check; connection test of the built-in provider's model with `api_key`; vault
// commit; store connection row; setup-journey connection. Stops at the first failure; earlier
// steps stay done. Blocking. The key is wiped on every path.
CloudConnectionResult<cloud_transport::ProviderConnectionReceipt>
connect_cloud_provider_with_stores(const CloudConnectionStores& stores,
                                   std::string_view provider_id, std::string_view model_id,
                                   foundation::SecretString api_key);

// Agreement check; the custom provider's descriptor from `base_url` (an explicit default port
// left out); connection test of its first model with `api_key`; vault commit; provider row;
// connection row. The setup-journey state is not touched. Errors carry "custom" until the
// descriptor exists, then its id and default model.
CloudConnectionResult<cloud_transport::ProviderConnectionReceipt>
connect_custom_provider_with_stores(const CloudConnectionStores& stores,
                                    std::string_view display_name, std::string_view base_url,
                                    const std::vector<std::string>& model_ids,
                                    foundation::SecretString api_key);

// Agreement check; the provider from the effective catalog; the saved key; connection test;
// vault commit; store connection row; for built-in providers the setup-journey connection.
CloudConnectionResult<cloud_transport::ProviderConnectionReceipt>
verify_saved_cloud_provider_with_stores(const CloudConnectionStores& stores,
                                        std::string_view provider_id, std::string_view model_id);

// Agreement check; refusal while chats, agents or the profile default use the provider; vault
// delete; store rows removed; the setup-journey connection cleared when it names the provider.
CloudConnectionResult<credentials::ProviderCredentialStatus>
delete_cloud_provider_credential_with_stores(const CloudConnectionStores& stores,
                                             std::string_view provider_id);

// Agreement check (refusal coded "license_required"), then the provider's dependants.
std::expected<model_registry::ModelDependencySummary, data::NativeDataError>
get_cloud_model_dependencies_with_stores(const startup::StartupStore& startup,
                                         const data::store::DataStore& data,
                                         std::string_view provider_id);

// Agreement check (refusal coded "license_required"), then everything that uses the provider
// moved to the replacement: the connected built-in provider `replacement_provider_id` with its
// model, or without it the on-device model `replacement_model_id`. Returns what used the provider
// before the move; store errors are returned unchanged (see reassign_cloud_provider_dependencies).
std::expected<model_registry::ModelDependencySummary, data::NativeDataError>
reassign_cloud_model_dependencies_with_stores(
    const startup::StartupStore& startup, const data::store::DataStore& data,
    std::string_view provider_id, std::optional<std::string_view> replacement_provider_id,
    std::string_view replacement_model_id);

// Agreement check, then the effective catalog as a JSON array; errors are the command's text.
std::expected<foundation::Json, std::string> get_cloud_provider_catalog_with_stores(
    const startup::StartupStore& startup, const data::store::DataStore& data);

}  // namespace vask::commands
