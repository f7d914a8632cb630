// The store's record of verified cloud provider connections (one per provider) and of what still
// uses a provider: the lookups and writes the cloud connection commands make.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/statement.hpp"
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

// Maps a row of the five columns of cloud_model_connections in table order, counting the
// provider's dependants on `connection`: isDefault when the profile's default names it,
// assignmentCount agents + chats (+ 1 when the default).
std::expected<model_registry::CloudModelConnectionRecord, NativeDataError>
cloud_model_connection_row(Connection& connection, const Statement& row);

// The connection of `provider_id`. Errors: data_not_found (entity kind "cloud_model_connection"),
// data_storage_failed.
std::expected<model_registry::CloudModelConnectionRecord, NativeDataError>
select_cloud_model_connection(Connection& connection, std::string_view provider_id);

// Every connection, most recently verified first (ties by provider id). Takes no lock. Any
// failure fails the whole listing as data_storage_failed.
std::expected<std::vector<model_registry::CloudModelConnectionRecord>, NativeDataError>
list_cloud_model_connections(const DataStore& store);

// Agents and chat sessions bound to the provider, and whether the profile names it as default.
std::expected<model_registry::ModelDependencySummary, NativeDataError> cloud_provider_dependencies(
    Connection& connection, std::string_view provider_id);

// In one transaction under the write lock: refuses with cloud_model_in_use ("change chats,
// agents, and the default model before removing this service") while anything uses the provider,
// else deletes its connection row and its custom provider row.
std::expected<void, NativeDataError> remove_cloud_model_connection(const DataStore& store,
                                                                   std::string_view provider_id);

// Moves every agent and chat session of `provider_id`, and the profile default when it names the
// provider, to a replacement, so that the provider can then be removed. With
// `replacement_provider_id` the replacement is that connected built-in provider's model; without
// it, the on-device model `replacement_model_id` (which then also becomes the default local
// model when the profile default moves). Checks come first and refuse without change:
// cloud_model_replacement_invalid ("choose a model from another service or from this computer") for
// the provider itself; cloud_model_provider_invalid for a provider not built in;
// cloud_model_identity_invalid for a model it does not offer; cloud_model_replacement_unavailable
// ("connect the replacement cloud service before using it") when it is not connected; the errors
// of resolve_local_model. Then one transaction under the write lock: data_not_found (entity kind
// "cloud_model_connection") when `provider_id` is not connected; data_lock_failed; store errors
// roll everything back. Returns what used the provider before the move.
std::expected<model_registry::ModelDependencySummary, NativeDataError>
reassign_cloud_provider_dependencies(const DataStore& store, std::string_view provider_id,
                                     std::optional<std::string_view> replacement_provider_id,
                                     std::string_view replacement_model_id);

}  // namespace vask::data::store::cloud_connection_store
