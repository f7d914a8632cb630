#include "commands/cloud_connection_commands.hpp"

#include "cloud_transport/provider_request.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/providers/cloud_connection_store.hpp"
#include "data/store/providers/provider_store.hpp"
#include "foundation/unicode_text.hpp"
#include "provider_catalog/built_in_providers.hpp"

namespace vask::commands {

namespace {

using cloud_transport::ProviderConnectionReceipt;
namespace connections = data::store::cloud_connection_store;

constexpr std::string_view kCustomPrefix = "custom_";
constexpr std::string_view kInUseDiagnostic =
    "change chats, agents, and the default model before removing this service";

// Vault commit, store connection row and (for built-in providers) the setup-journey connection
// after a passed test.
CloudConnectionResult<ProviderConnectionReceipt> record_verified_connection(
    const CloudConnectionStores& stores, ProviderConnectionReceipt receipt,
    foundation::SecretString key) {
  const std::string& provider_id = receipt.provider_id;
  const std::string& model_id = receipt.model_id;
  const bool custom = provider_id.starts_with(kCustomPrefix);
  auto committed =
      custom ? credentials::commit_verified_custom_provider_api_key(
                   stores.credentials, cloud_transport::receipt_summary(receipt), std::move(key))
             : credentials::commit_verified_provider_api_key(
                   stores.credentials, cloud_transport::receipt_summary(receipt), std::move(key));
  if (!committed) {
    return std::unexpected(
        CloudConnectionError::from_credential(committed.error(), provider_id, model_id));
  }
  auto recorded = connections::upsert_cloud_model_connection(stores.data, provider_id, model_id,
                                                             committed->account_digest);
  if (!recorded) {
    return std::unexpected(
        CloudConnectionError::from_store(recorded.error(), provider_id, model_id));
  }
  if (!custom) {
    if (auto set = stores.startup.set_cloud_connection(provider_id, model_id); !set) {
      return std::unexpected(
          CloudConnectionError::from_startup_error(set.error(), provider_id, model_id));
    }
  }
  return receipt;
}

// The refusal of the dependency commands while the agreement is not accepted.
data::NativeDataError license_refusal(const startup::StartupError& error) {
  return data::NativeDataError::make("license_required", error.message);
}

}  // namespace

CloudConnectionResult<ProviderConnectionReceipt> connect_cloud_provider_with_stores(
    const CloudConnectionStores& stores, std::string_view provider_id, std::string_view model_id,
    foundation::SecretString api_key) {
  if (auto license = stores.startup.require_license(); !license) {
    return std::unexpected(
        CloudConnectionError::license_required(license.error(), provider_id, model_id));
  }
  auto entry = provider_catalog::provider(provider_id);
  if (!entry) {
    return std::unexpected(CloudConnectionError::from_transport(
        cloud_transport::CloudTransportError::catalog(entry.error()), provider_id, model_id));
  }
  provider_catalog::CloudProviderDescriptor descriptor =
      provider_catalog::to_cloud_provider_descriptor(**entry);
  if (stores.built_in_origin_override) descriptor.origin = *stores.built_in_origin_override;
  auto receipt = cloud_transport::test_provider_connection_with_descriptor(
      descriptor, model_id, api_key.reveal(), stores.cancellation);
  if (!receipt) {
    return std::unexpected(
        CloudConnectionError::from_transport(receipt.error(), provider_id, model_id));
  }
  return record_verified_connection(stores, std::move(*receipt), std::move(api_key));
}

CloudConnectionResult<ProviderConnectionReceipt> connect_custom_provider_with_stores(
    const CloudConnectionStores& stores, std::string_view display_name, std::string_view base_url,
    const std::vector<std::string>& model_ids, foundation::SecretString api_key) {
  const std::string first_model = model_ids.empty() ? std::string() : model_ids.front();
  if (auto license = stores.startup.require_license(); !license) {
    return std::unexpected(
        CloudConnectionError::license_required(license.error(), "custom", first_model));
  }
  // Kept in the form requests are built from, so that an address with or without its default
  // port is one provider.
  const std::string address =
      cloud_transport::without_default_port(foundation::trim_white_space(base_url));
  auto descriptor =
      data::store::provider_store::custom_provider_descriptor(display_name, address, model_ids);
  if (!descriptor) {
    return std::unexpected(
        CloudConnectionError::from_store(descriptor.error(), "custom", first_model));
  }
  const std::string& provider_id = descriptor->provider_id;
  const std::string& model_id = descriptor->default_model_id;
  auto receipt = cloud_transport::test_provider_connection_with_descriptor(
      *descriptor, model_id, api_key.reveal(), stores.cancellation);
  if (!receipt) {
    return std::unexpected(
        CloudConnectionError::from_transport(receipt.error(), provider_id, model_id));
  }
  auto committed = credentials::commit_verified_custom_provider_api_key(
      stores.credentials, cloud_transport::receipt_summary(*receipt), std::move(api_key));
  if (!committed) {
    return std::unexpected(
        CloudConnectionError::from_credential(committed.error(), provider_id, model_id));
  }
  if (auto stored = data::store::provider_store::upsert_custom_cloud_provider(
          stores.data, display_name, address, model_ids);
      !stored) {
    return std::unexpected(CloudConnectionError::from_store(stored.error(), provider_id, model_id));
  }
  auto recorded = connections::upsert_cloud_model_connection(stores.data, provider_id, model_id,
                                                             committed->account_digest);
  if (!recorded) {
    return std::unexpected(
        CloudConnectionError::from_store(recorded.error(), provider_id, model_id));
  }
  return std::move(*receipt);
}

CloudConnectionResult<ProviderConnectionReceipt> verify_saved_cloud_provider_with_stores(
    const CloudConnectionStores& stores, std::string_view provider_id, std::string_view model_id) {
  if (auto license = stores.startup.require_license(); !license) {
    return std::unexpected(
        CloudConnectionError::license_required(license.error(), provider_id, model_id));
  }
  auto descriptor =
      connections::resolve_cloud_provider_for_model(stores.data, provider_id, model_id);
  if (!descriptor) {
    return std::unexpected(
        CloudConnectionError::from_store(descriptor.error(), provider_id, model_id));
  }
  if (!descriptor->custom && stores.built_in_origin_override) {
    descriptor->origin = *stores.built_in_origin_override;
  }
  auto key = credentials::load_provider_api_key(stores.credentials, provider_id);
  if (!key) {
    return std::unexpected(
        CloudConnectionError::from_credential(key.error(), provider_id, model_id));
  }
  auto receipt = cloud_transport::test_provider_connection_with_descriptor(
      *descriptor, model_id, key->reveal(), stores.cancellation);
  if (!receipt) {
    return std::unexpected(
        CloudConnectionError::from_transport(receipt.error(), provider_id, model_id));
  }
  return record_verified_connection(stores, std::move(*receipt), std::move(*key));
}

CloudConnectionResult<credentials::ProviderCredentialStatus>
delete_cloud_provider_credential_with_stores(const CloudConnectionStores& stores,
                                             std::string_view provider_id) {
  if (auto license = stores.startup.require_license(); !license) {
    return std::unexpected(
        CloudConnectionError::license_required(license.error(), provider_id, ""));
  }
  auto dependants =
      data::store::with_connection(stores.data, [&](data::store::Connection& connection) {
        return connections::cloud_provider_dependencies(connection, provider_id);
      });
  if (!dependants) {
    return std::unexpected(CloudConnectionError::from_store(dependants.error(), provider_id, ""));
  }
  if (dependants->agent_count + dependants->chat_count > 0 || dependants->profile_default) {
    return std::unexpected(CloudConnectionError{CloudConnectionErrorCode::state_update_failed,
                                                std::string(provider_id), "",
                                                std::string(kInUseDiagnostic)});
  }
  auto deleted = credentials::delete_provider_api_key(stores.credentials, provider_id);
  if (!deleted) {
    return std::unexpected(CloudConnectionError::from_credential(deleted.error(), provider_id, ""));
  }
  if (auto removed = connections::remove_cloud_model_connection(stores.data, provider_id);
      !removed) {
    return std::unexpected(CloudConnectionError::from_store(removed.error(), provider_id, ""));
  }
  auto setup = stores.startup.runtime_setup_state();
  if (!setup) {
    return std::unexpected(
        CloudConnectionError::from_startup_error(setup.error(), provider_id, ""));
  }
  if (setup->cloud_provider_id == provider_id) {
    if (auto cleared = stores.startup.clear_cloud_connection(); !cleared) {
      return std::unexpected(
          CloudConnectionError::from_startup_error(cleared.error(), provider_id, ""));
    }
  }
  return std::move(*deleted);
}

std::expected<model_registry::ModelDependencySummary, data::NativeDataError>
get_cloud_model_dependencies_with_stores(const startup::StartupStore& startup,
                                         const data::store::DataStore& data,
                                         std::string_view provider_id) {
  if (auto license = startup.require_license(); !license) {
    return std::unexpected(license_refusal(license.error()));
  }
  return data::store::with_connection(data, [&](data::store::Connection& connection) {
    return connections::cloud_provider_dependencies(connection, provider_id);
  });
}

std::expected<model_registry::ModelDependencySummary, data::NativeDataError>
reassign_cloud_model_dependencies_with_stores(
    const startup::StartupStore& startup, const data::store::DataStore& data,
    std::string_view provider_id, std::optional<std::string_view> replacement_provider_id,
    std::string_view replacement_model_id) {
  if (auto license = startup.require_license(); !license) {
    return std::unexpected(license_refusal(license.error()));
  }
  return connections::reassign_cloud_provider_dependencies(data, provider_id,
                                                           replacement_provider_id,
                                                           replacement_model_id);
}

std::expected<foundation::Json, std::string> get_cloud_provider_catalog_with_stores(
    const startup::StartupStore& startup, const data::store::DataStore& data) {
  if (auto license = startup.require_license(); !license) {
    return std::unexpected(license.error().message);
  }
  auto catalog = data::store::provider_store::effective_cloud_provider_catalog(data);
  if (!catalog) return std::unexpected(catalog.error().code + ": " + catalog.error().diagnostic);
  foundation::Json list = foundation::Json::array();
  for (const auto& provider : *catalog) {
    list.push_back(provider_catalog::write_cloud_provider_descriptor(provider));
  }
  return list;
}

}  // namespace vask::commands
