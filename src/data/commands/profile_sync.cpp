#include "data/commands/profile_sync.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "data/store/profile/profile_store.hpp"
#include "data/store/providers/cloud_connection_store.hpp"
#include "data/store/providers/provider_store.hpp"

namespace vask::data::commands {
namespace {

// Makes the saved default the connected cloud choice when the provider is connected and offers
// the model; otherwise changes nothing.
std::expected<void, NativeDataError> sync_connected_choice(const store::DataStore& store,
                                                           const startup::StartupStore& startup,
                                                           const std::string& provider_id,
                                                           const std::string& model_id) {
  auto connections = store::cloud_connection_store::list_cloud_model_connections(store);
  if (!connections) return std::unexpected(std::move(connections.error()));
  const bool connected = std::ranges::any_of(
      *connections, [&](const auto& row) { return row.provider_id == provider_id; });
  if (!connected) return {};
  auto provider = store::provider_store::resolve_cloud_provider(store, provider_id);
  if (!provider) return std::unexpected(std::move(provider.error()));
  if (!provider->model(model_id)) return {};
  if (auto recorded = startup.set_connected_cloud_model_choice(*provider, model_id); !recorded) {
    return std::unexpected(
        NativeDataError::make(kStartupStateUpdateFailed, recorded.error().message));
  }
  return {};
}

}  // namespace

std::expected<MutationResult<ProfileSettings>, NativeDataError> save_profile_settings_and_sync(
    const store::DataStore& store, const startup::StartupStore& startup,
    const SaveProfileSettingsRequest& request) {
  auto saved = store::save_profile_settings(store, request);
  if (!saved) return saved;
  auto settings = store::get_profile_settings(store);
  if (!settings) return std::unexpected(std::move(settings.error()));
  if (settings->default_provider_id && settings->default_model_id) {
    if (auto synced = sync_connected_choice(store, startup, *settings->default_provider_id,
                                            *settings->default_model_id);
        !synced) {
      return std::unexpected(std::move(synced.error()));
    }
  }
  return saved;
}

}  // namespace vask::data::commands
