#include "turns/pipeline/turn_planning.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "data/store/mods/store_mod_catalog.hpp"
#include "execution/required_capability_availability.hpp"
#include "foundation/clock.hpp"
#include "network/airgap.hpp"
#include "turns/persisted_turn_evidence.hpp"
#include "turns/pipeline/capability_preflight.hpp"
#include "turns/pipeline/explicit_tag_binding.hpp"
#include "turns/pipeline/session_explicit_tags.hpp"
#include "turns/runtime/routing_snapshot.hpp"
#include "turns/runtime/submit_serialized.hpp"
#include "turns/runtime/turn_persistence.hpp"
#include "turns/runtime/turn_routing.hpp"

namespace vask::turns::pipeline {
namespace {

constexpr std::uint32_t kMinimumContextTokens = 4096;
constexpr std::uint32_t kMaximumContextTokens = 32768;

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

std::unexpected<ChatTurnError> tools_unavailable(std::string_view turn_id) {
  return fail("turn_runtime_unavailable", "tools", turn_id, "tools runtime lock is unavailable");
}

// The manifest copy this turn may see: scoped to the session's connected services and agent,
// diagnostics only when tagged.
std::expected<routing::CapabilityManifest, ChatTurnError> turn_manifest(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request) {
  auto manifest = runtime.capability_manifest(runtime::ModAccess{}, {}, request.turn_id);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  const auto& google_connected = runtime.google_workspace_connected();
  auto scoped = scope_session_capabilities(store, *manifest, google_connected && google_connected(),
                                           request.session_id);
  if (!scoped) {
    scoped.error().turn_id = request.turn_id;
    return std::unexpected(std::move(scoped.error()));
  }
  static_cast<void>(manifest->unregister("system.diagnostics"));
  return manifest;
}

// The availability of the plan's capabilities cannot be established: a restart may restore it.
std::unexpected<ChatTurnError> capability_unavailable(std::string_view turn_id,
                                                      std::string_view message) {
  ChatTurnError error =
      ChatTurnError::make("required_capability_unavailable", "capability_preflight", turn_id,
                          message);
  error.user_action_required = true;
  error.remediation = ChatTurnRemediation{ChatTurnRemediationAction::restart_application};
  return std::unexpected(std::move(error));
}

routing::TurnNetworkPolicy network_policy(const routing::TurnSnapshot& snapshot) {
  if (network::airgap::air_gap_mode_active()) return routing::TurnNetworkPolicy::blocked_air_gap;
  return snapshot.network_available ? routing::TurnNetworkPolicy::available
                                    : routing::TurnNetworkPolicy::unavailable;
}

// The plan bound to what the registry can run now.
std::expected<routing::TurnPlan, ChatTurnError> bind_availability(runtime::TurnRuntime& runtime,
                                                                  routing::TurnPlan plan,
                                                                  const PlannedTurn& planned,
                                                                  std::string_view turn_id) {
  std::optional<foundation::Result<routing::CapabilityAvailabilitySnapshot>> availability;
  {
    auto tools = runtime.native_tools().read();
    if (!tools) return tools_unavailable(turn_id);
    // No platform permission can be read without prompting here; capabilities that need one
    // report it unknown.
    availability = execution::build_required_capability_availability(
        **tools, plan, planned.snapshot, foundation::unix_time_ms_u64(), {});
  }
  if (!*availability) return capability_unavailable(turn_id, availability->error().message);
  auto bound = routing::TurnPlan::bind_capability_availability(std::move(plan),
                                                               std::move(**availability));
  if (!bound) return capability_unavailable(turn_id, bound.error().message);
  return std::move(*bound);
}

}  // namespace

system_hardware::LocalBudgets local_budget_for(routing::RoutingTarget target,
                                               const system_hardware::LocalBudgets& profile) {
  if (target == routing::RoutingTarget::configured_cloud) {
    return {.context_tokens = 0,
            .tool_output_tokens = 8192,
            .answer_output_tokens = 16384,
            .structured_text_output_tokens = 16384};
  }
  system_hardware::LocalBudgets budget = profile;
  budget.context_tokens =
      std::clamp(profile.context_tokens, kMinimumContextTokens, kMaximumContextTokens);
  return budget;
}

std::expected<PlanningOutcome, ChatTurnError> plan_turn(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const TurnContext& context,
    const foundation::CancellationToken& cancellation, const PipelineServices& services) {
  const std::string& turn_id = request.turn_id;
  auto manifest = turn_manifest(runtime, store, request);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  if (request.explicit_tag_binding) {
    const data::store::StoreModCatalog catalog(store);
    auto registry = selection::runtime_mods::registry(catalog, request.session_id, *manifest);
    if (!registry) return std::unexpected(std::move(registry.error()));
    auto tags = resolve_explicit_tag_binding(*registry, *manifest, *request.explicit_tag_binding);
    if (!tags) return std::unexpected(std::move(tags.error()));
    return fail(runtime::kTurnPipelineUnavailable, "explicit_tag_validation", turn_id,
                "turns with explicit tags are not available in this build");
  }
  routing::TurnSnapshot snapshot =
      runtime::build_snapshot(request, context.models, manifest->version(), context.attachments,
                              context.history, context.folder);

  auto persisted = runtime::load_persisted_routing(store, request, turn_id);
  if (!persisted) return std::unexpected(std::move(persisted.error()));
  std::optional<routing::RoutedTurn> routed = std::move(*persisted);
  if (!routed) {
    auto fresh = runtime::route(runtime, snapshot, *manifest, turn_id);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    routed = std::move(*fresh);
  }
  auto literal_filename = routing::exact_requested_office_filename(request.prompt);
  if (!literal_filename) {
    return fail("turn_plan_invalid", "routing", turn_id, literal_filename.error().message);
  }

  auto selected = native_turn_start(runtime, store, request, context, *manifest, routed->target,
                                    cancellation, services.credentials.get());
  if (!selected) return std::unexpected(std::move(selected.error()));
  ModelTurnStart start = std::move(*selected);
  foundation::Json planning_receipts = foundation::Json::object();
  if (start.planning_receipt) planning_receipts["capabilitySelection"] = *start.planning_receipt;
  auto bound = runtime::bind_and_persist_model_plan_route(store, request, snapshot, *manifest,
                                                          std::move(*routed), turn_id);
  if (!bound) return std::unexpected(std::move(bound.error()));
  if (bound->receipt.disposition == routing::RoutingDisposition::clarification_required) {
    auto committed = runtime::commit_turn_result(
        store, request, clarification_result(context.user_message, bound->decision,
                                             bound->receipt));
    if (!committed) return std::unexpected(std::move(committed.error()));
    return std::move(*committed);
  }
  // A model-authored plan must keep the file name the user typed; without one the typed name holds.
  std::optional<std::string> filename = start.requested_filename;
  if (*literal_filename) {
    if (start.planning_receipt && filename != *literal_filename) {
      return fail("turn_model_plan_filename_mismatch", "routing", turn_id,
                  "the model plan did not preserve the exact requested Office filename");
    }
    filename = *literal_filename;
  }

  PlannedTurn planned{.manifest = std::move(*manifest),
                      .snapshot = std::move(snapshot),
                      .routed = std::move(*bound),
                      .start = std::move(start),
                      .planning_receipts = std::move(planning_receipts),
                      .local_budget = {},
                      .plan = {}};
  planned.local_budget = local_budget_for(
      planned.routed.target, system_hardware::collect_system_hardware_profile().local_budgets);

  routing::TurnPlanInputs inputs;
  inputs.requested_filename = std::move(filename);
  auto plan = routing::build_turn_plan(planned.snapshot, planned.routed.decision,
                                       std::move(inputs), planned.start.selected_capability_ids,
                                       planned.manifest, network_policy(planned.snapshot));
  if (!plan) return fail("turn_plan_invalid", "routing", turn_id, plan.error().message);
  auto available = bind_availability(runtime, std::move(*plan), planned, turn_id);
  if (!available) return std::unexpected(std::move(available.error()));
  planned.plan = std::move(*available);
  const foundation::SystemClock clock;
  if (auto checked =
          preflight_required_capabilities(runtime.activity_logger(), planned.plan, turn_id, clock);
      !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return planned;
}

}  // namespace vask::turns::pipeline
