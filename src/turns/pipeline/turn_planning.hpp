// From the turn context to a checked plan: the turn's capability manifest, the snapshot routing
// sees, the route (the one an interrupted attempt stored, else the router's), how the turn starts
// (the start stored with an interrupted attempt's route, else the model's selection), the route
// bound to that start and stored with it, the turn plan bound to what is available now, and the
// preflight. A route asking for clarification commits the clarification and ends the turn.
#pragma once

#include <expected>
#include <optional>
#include <variant>

#include "foundation/cancellation.hpp"
#include "explicit_tags/resolved_explicit_tags.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/routed_turn.hpp"
#include "routing/turn_plan.hpp"
#include "system_hardware/system_hardware_profile.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/pipeline/native_turn_start.hpp"
#include "turns/pipeline/pipeline_services.hpp"
#include "turns/pipeline/start_envelope.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::pipeline {

struct PlannedTurn {
  routing::CapabilityManifest manifest;
  routing::TurnSnapshot snapshot = {};
  routing::RoutedTurn routed = {};
  ModelTurnStart start = {};
  foundation::Json planning_receipts = foundation::Json::object();
  system_hardware::LocalBudgets local_budget = {};  // no context budget for a cloud target
  routing::TurnPlan plan = {};
  // A tagged turn's tags.
  std::optional<explicit_tags::ResolvedExplicitTags> explicit_tags = std::nullopt;
  TurnLoopStart loop_start = {};
};

// Either the checked plan, or the committed clarification.
using PlanningOutcome = std::variant<PlannedTurn, ChatTurnResult>;

// A tagged turn is resolved against the session's tag registry before anything runs, routed to its
// tags' capabilities without the classifier, and started by the selection scoped to its tags; its
// tool path stages are recorded. Only a turn tagged for diagnosis keeps "system.diagnostics".
// Errors: the store's at "tags" while scoping the manifest to the session; for a tagged turn the
// session tag registry's ("mod_tags"), resolve_explicit_tag_binding's and the router's at
// "routing"; "turn_runtime_unavailable" at "tools"; "turn_plan_invalid" at "routing";
// "turn_model_plan_filename_mismatch"; "required_capability_unavailable" and the preflight's at
// "capability_preflight"; check_start_envelope's; the selection's, the routing's, the stored
// routing's and the store's as they come.
// `cancellation` stops the capability selection's model call; a cloud selection reads its key
// through `services`.
std::expected<PlanningOutcome, ChatTurnError> plan_turn(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const TurnContext& context,
    const foundation::CancellationToken& cancellation = {},
    const PipelineServices& services = {});

// The on-device budgets of a routed turn: the profile's context budget as local_context_tokens
// gives it and its output budgets; a cloud target has no context budget and fixed output budgets.
system_hardware::LocalBudgets local_budget_for(routing::RoutingTarget target,
                                               const system_hardware::LocalBudgets& profile);

}  // namespace vask::turns::pipeline
