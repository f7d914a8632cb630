// How a turn starts before anything runs: the content model's capability selection over the
// turn's context, or the empty start when the selection catalog is incomplete (no model call).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "credentials/credential_backend.hpp"
#include "data/store/data_store.hpp"
#include "explicit_tags/resolved_explicit_tags.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/routed_turn.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/pipeline_services.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "turns/selection/model_turn_start.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

struct ModelTurnStart {
  std::optional<foundation::Json> planning_receipt;  // absent when no model was asked
  std::vector<std::string> selected_capability_ids;
  std::optional<std::string> requested_filename;
  // What the content model chose. A final response was already streamed to the main window:
  // the answer stage commits it instead of asking a model again.
  selection::ModelTurnStart selection;

  // Stored with the turn's accepted routing: a turn sent again starts from it.
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModelTurnStart;
    return closed_record("ModelTurnStart", optional(&T::planning_receipt, "planningReceipt"),
                         required(&T::selected_capability_ids, "selectedCapabilityIds"),
                         optional(&T::requested_filename, "requestedFilename"),
                         required(&T::selection, "selection"));
  }
};

// Runs the capability selection of a turn on its routed content model, scoped to its explicit
// `tags` when it has them; a cloud call reads the provider's key from `credentials` (null: none
// can be read); `observer` is told of an on-device call. Errors: those of
// select_native_capabilities and of the cloud endpoint.
std::expected<ModelTurnStart, ChatTurnError> native_turn_start(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const TurnContext& context,
    const routing::CapabilityManifest& manifest, routing::RoutingTarget target,
    const foundation::CancellationToken& cancellation,
    const credentials::CredentialBackend* credentials, const PipelineObserver& observer,
    const std::optional<explicit_tags::ResolvedExplicitTags>& tags = std::nullopt);

}  // namespace vask::turns::pipeline
