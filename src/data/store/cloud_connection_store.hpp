// The store's record of verified cloud provider connections (one per provider) and of what still
// uses a provider: the lookups and writes the cloud connection commands make.
#pragma once

#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/connection.hpp"
#include "data/store/data_store.hpp"
#include "model_registry/model_connection_records.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"

namespace vask::data::store::cloud_connection_store {

// The provider of the effective catalog (built-in, signed or custom) that offers `model_id`.
// Errors: cloud_model_provider_invalid ("unknown cloud service"), cloud_model_identity_invalid
// ("the model does not belong to the selected cloud service"), store errors.
std::expected<provider_catalog::CloudProviderDescriptor, NativeDataError>
resolve_cloud_provider_for_model(const DataStore& store, std::string_view provider_id,
                                 std::string_view model_id);

// Records the verified connection of a provider (its model and account digest), keeping the
// creation time of an earlier row. Errors: those of resolve_cloud_provider_for_model;
// cloud_model_account_invalid for a digest that is not 64 hexadecimal digits; data_lock_failed
// ("model registry lock unavailable"); data_storage_failed.
std::expected<model_registry::CloudModelConnectionRecord, NativeDataError>
upsert_cloud_model_connection(const DataStore& store, std::string_view provider_id,
                              std::string_view model_id, std::string_view account_digest);

// Agents and chat sessions bound to the provider, and whether the profile names it as default.
std::expected<model_registry::ModelDependencySummary, NativeDataError> cloud_provider_dependencies(
    Connection& connection, std::string_view provider_id);

// In one transaction under the write lock: refuses with cloud_model_in_use ("change chats,
// agents, and the default model before removing this service") while anything uses the provider,
// else deletes its connection row and its custom provider row.
std::expected<void, NativeDataError> remove_cloud_model_connection(const DataStore& store,
                                                                   std::string_view provider_id);

}  // namespace vask::data::store::cloud_connection_store
