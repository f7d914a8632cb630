#include "turns/runtime/session_turn_context.hpp"

#include <algorithm>
#include <utility>

#include "data/store/local_models/local_model_store.hpp"
#include "data/store/projects/project_scratchpad_store.hpp"
#include "data/store/providers/cloud_connection_store.hpp"
#include "data/store/providers/provider_store.hpp"
#include "turns/data_error.hpp"

namespace vask::turns::runtime {
namespace {

using data::ChatSessionRoutingMode;
namespace local_models = data::store::local_model_store;

ChatTurnError incomplete_binding(std::string_view turn_id) {
  return ChatTurnError::make("turn_cloud_configuration_invalid", "preflight", turn_id,
                             "the selected chat has no complete cloud provider and model binding");
}

// Whether the provider has a stored connection, or is the setup journey's verified one.
std::expected<bool, ChatTurnError> provider_configured(const data::store::DataStore& store,
                                                       const startup::RuntimeSetupState& setup,
                                                       std::string_view provider_id,
                                                       std::string_view turn_id) {
  auto connections = data::store::cloud_connection_store::list_cloud_model_connections(store);
  if (!connections) return std::unexpected(data_error(connections.error(), "cloud_connection", turn_id));
  if (std::ranges::any_of(*connections,
                          [&](const auto& connection) { return connection.provider_id == provider_id; })) {
    return true;
  }
  return setup.cloud_connection_verified && setup.cloud_provider_id == provider_id;
}

}  // namespace

std::expected<ExactCloudModel, ChatTurnError> exact_cloud_model(
    const data::store::DataStore& store, const std::optional<std::string>& provider_id,
    const std::optional<std::string>& model_id, std::string_view turn_id) {
  if (!provider_id || !model_id) return std::unexpected(incomplete_binding(turn_id));
  auto provider = data::store::provider_store::resolve_cloud_provider(store, *provider_id);
  if (!provider) {
    return std::unexpected(ChatTurnError::make("turn_cloud_provider_unavailable", "preflight",
                                               turn_id, provider.error().text()));
  }
  const bool offered = std::ranges::any_of(
      provider->models, [&](const auto& model) { return model.model_id == *model_id; });
  if (!offered) {
    return std::unexpected(ChatTurnError::make("turn_cloud_model_unavailable", "preflight",
                                               turn_id,
                                               "model identifier is not available for this provider"));
  }
  return ExactCloudModel{*provider_id, *model_id};
}

std::expected<ExactCloudModel, ChatTurnError> required_cloud_model(
    const SessionTurnContext& context, std::string_view turn_id) {
  if (!context.cloud_model) {
    return std::unexpected(ChatTurnError::make(
        "turn_cloud_not_configured", "preflight", turn_id,
        "the accepted cloud route has no exact configured provider and model"));
  }
  return *context.cloud_model;
}

std::expected<SessionTurnContext, ChatTurnError> resolve_session_turn_context(
    const data::store::DataStore& store, const data::ChatSessionRecord& session,
    const std::optional<data::ProjectRecord>& project, const startup::RuntimeSetupState& setup,
    const data::ProfileSettings& profile, std::string_view turn_id) {
  SessionTurnContext context;
  context.project = project;
  context.context_limit_tokens = session.context_limit_tokens;
  if (project) {
    // A project without a scratchpad row runs its turn without one.
    auto scratchpad = data::store::get_project_scratchpad(store, project->project_id);
    if (scratchpad) {
      context.scratchpad = std::move(*scratchpad);
    } else if (scratchpad.error().code != data::kDataNotFound) {
      return std::unexpected(data_error(scratchpad.error(), "project_scratchpad", turn_id));
    }
  }
  auto binding = session.routing_mode == ChatSessionRoutingMode::on_device && session.model_id
                     ? local_models::resolve_local_model(store, *session.model_id)
                     : local_models::default_local_model(store);
  if (!binding) return std::unexpected(data_error(binding.error(), "local_model", turn_id));
  context.local_model_id = binding->model_id;
  context.local_model = std::move(*binding);

  const bool project_permits_cloud =
      !project || project->data_policy == data::ProjectDataPolicy::cloud_permitted;
  if (session.routing_mode == ChatSessionRoutingMode::cloud && project_permits_cloud) {
    auto exact = exact_cloud_model(store, session.provider_id, session.model_id, turn_id);
    if (!exact) return std::unexpected(std::move(exact.error()));
    auto configured = provider_configured(store, setup, exact->provider_id, turn_id);
    if (!configured) return std::unexpected(std::move(configured.error()));
    context.cloud_model = std::move(*exact);
    context.cloud_usable = *configured;
    context.cloud_pinned = true;
    return context;
  }
  if (session.routing_mode == ChatSessionRoutingMode::automatic && project_permits_cloud &&
      profile.cloud_permitted) {
    const auto& provider = profile.default_provider_id;
    const auto& model = profile.default_model_id;
    if (provider.has_value() != model.has_value()) {
      return std::unexpected(incomplete_binding(turn_id));
    }
    std::optional<ExactCloudModel> chosen;
    if (provider) {
      auto configured = provider_configured(store, setup, *provider, turn_id);
      if (!configured) return std::unexpected(std::move(configured.error()));
      if (*configured) {
        auto exact = exact_cloud_model(store, provider, model, turn_id);
        if (!exact) return std::unexpected(std::move(exact.error()));
        chosen = std::move(*exact);
      }
    } else if (setup.cloud_provider_id && setup.cloud_model_id &&
               setup.cloud_connection_verified) {
      auto exact = exact_cloud_model(store, setup.cloud_provider_id, setup.cloud_model_id,
                                     turn_id);
      if (!exact) return std::unexpected(std::move(exact.error()));
      chosen = std::move(*exact);
    }
    context.cloud_usable = chosen.has_value();
    context.cloud_model = std::move(chosen);
    return context;
  }
  context.cloud_excluded = true;
  return context;
}

}  // namespace vask::turns::runtime
