// Which models a chat turn may use, resolved from the chat, its project, the profile and the
// setup journey before the turn is routed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "data/chat_records.hpp"
#include "data/profile_records.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"
#include "model_registry/local_model_records.hpp"
#include "startup/setup_state.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::runtime {

struct ExactCloudModel {
  std::string provider_id;
  std::string model_id;

  friend bool operator==(const ExactCloudModel&, const ExactCloudModel&) = default;
};

struct SessionTurnContext {
  std::optional<data::ProjectRecord> project;
  std::string local_model_id;
  model_registry::LocalModelBinding local_model;
  std::optional<data::ProjectScratchpadRecord> scratchpad;
  std::optional<ExactCloudModel> cloud_model;
  std::optional<std::uint32_t> context_limit_tokens;
  bool cloud_usable = false;    // the cloud model may be used: its provider is configured
  bool cloud_excluded = false;  // cloud was not considered for this turn
  bool cloud_pinned = false;    // the chat itself chose the cloud

  // No usable cloud provider and model for this turn: it is answered on the device.
  bool local_only() const { return !cloud_usable || !cloud_model; }
};

// Resolves the scratchpad (stage "project_scratchpad"), the local model (the chat's own for an
// on-device chat that names one, else the default; stage "local_model") and, where the project
// and the profile permit it, the one cloud model: the chat's own for a cloud chat, else the
// profile's default when its provider is configured, else the setup journey's verified choice.
// Errors: the store's at those stages and "cloud_connection"; turn_cloud_configuration_invalid,
// turn_cloud_provider_unavailable, turn_cloud_model_unavailable at "preflight".
std::expected<SessionTurnContext, ChatTurnError> resolve_session_turn_context(
    const data::store::DataStore& store, const data::ChatSessionRecord& session,
    const std::optional<data::ProjectRecord>& project, const startup::RuntimeSetupState& setup,
    const data::ProfileSettings& profile, std::string_view turn_id);

// The pair when the provider is in the store and offers the model. Errors, at "preflight":
// turn_cloud_configuration_invalid (an id missing), turn_cloud_provider_unavailable,
// turn_cloud_model_unavailable.
std::expected<ExactCloudModel, ChatTurnError> exact_cloud_model(
    const data::store::DataStore& store, const std::optional<std::string>& provider_id,
    const std::optional<std::string>& model_id, std::string_view turn_id);

// The context's cloud model. Errors: turn_cloud_not_configured at "preflight".
std::expected<ExactCloudModel, ChatTurnError> required_cloud_model(
    const SessionTurnContext& context, std::string_view turn_id);

}  // namespace vask::turns::runtime
