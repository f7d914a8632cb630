#include "turns/pipeline/turn_planning.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "execution/required_capability_availability.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/record.hpp"
#include "network/airgap.hpp"
#include "platform/permission_availability.hpp"
#include "turns/persisted_turn_evidence.hpp"
#include "turns/pipeline/capability_preflight.hpp"
#include "turns/pipeline/session_explicit_tags.hpp"
#include "turns/pipeline/tagged_turn_routing.hpp"
#include "turns/runtime/local_answer.hpp"
#include "turns/runtime/routing_snapshot.hpp"
#include "turns/runtime/tagged_tool_path.hpp"
#include "turns/runtime/turn_closing.hpp"
#include "turns/runtime/turn_persistence.hpp"
#include "turns/runtime/turn_routing.hpp"

namespace vask::turns::pipeline {
namespace {

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

std::unexpected<ChatTurnError> tools_unavailable(std::string_view turn_id) {
  return fail("turn_runtime_unavailable", "tools", turn_id, "tools runtime lock is unavailable");
}

using runtime::elapsed_ms_since;
using runtime::TaggedToolPathHarnessV1;
using runtime::TaggedToolPathStageV1;

// The manifest copy this turn may see, scoped to the session's connected services and agent.
std::expected<routing::CapabilityManifest, ChatTurnError> turn_manifest(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const data::AgentModAccess& access) {
  auto manifest = runtime.capability_manifest(
      runtime::ModAccess{access.use_all_enabled_mods, access.bound_mod_ids}, {}, request.turn_id);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  const auto& google_connected = runtime.google_workspace_connected();
  auto scoped = scope_session_capabilities(store, *manifest, google_connected && google_connected(),
                                           request.session_id);
  if (!scoped) {
    scoped.error().turn_id = request.turn_id;
    return std::unexpected(std::move(scoped.error()));
  }
  return manifest;
}

// The labels through which the capabilities the content model chose reach routing's binding.
void put_work_plan_labels(routing::TurnSnapshot& snapshot, const ModelTurnStart& start) {
  std::optional<std::string> plan_digest;
  if (start.planning_receipt) {
    const auto digest = start.planning_receipt->find("modelPlanDigest");
    if (digest != start.planning_receipt->end() && digest->is_string()) {
      plan_digest = digest->get<std::string>();
    }
  }
  for (const std::string& id : start.selected_capability_ids) {
    runtime::put_source_label(snapshot,
                              {"model-work-plan:" + id, "active_content_model_plan",
                               "resolved_active_content_model",
                               plan_digest.value_or(foundation::sha256_hex(id))});
  }
}

// The text at `pointer` in the planning receipt, when it is one.
std::optional<std::string> receipt_text(const ModelTurnStart& start, std::string_view pointer) {
  if (!start.planning_receipt) return std::nullopt;
  const foundation::Json::json_pointer at{std::string(pointer)};
  if (!start.planning_receipt->contains(at)) return std::nullopt;
  const foundation::Json& value = start.planning_receipt->at(at);
  return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}

routing::TurnPublicRetrievalMode plan_retrieval_mode(selection::PublicRetrievalMode mode) {
  using enum selection::PublicRetrievalMode;
  switch (mode) {
    case single_query: return routing::TurnPublicRetrievalMode::single_query;
    case multi_source_research: return routing::TurnPublicRetrievalMode::multi_source_research;
    case none: break;
  }
  return routing::TurnPublicRetrievalMode::none;
}

routing::TurnEvidenceAuthority plan_evidence_authority(selection::EvidenceAuthorityKind kind) {
  using enum selection::EvidenceAuthorityKind;
  using Authority = routing::TurnEvidenceAuthority;
  switch (kind) {
    case trusted_turn_state: return Authority::trusted_turn_state;
    case private_project: return Authority::private_project;
    case public_bounded: return Authority::public_bounded;
    case public_research: return Authority::public_research;
    case current_request: break;
  }
  return Authority::current_request;
}

bool has_image_attachment(const TurnContext& context) {
  return std::ranges::any_of(context.attachments, [](const auto& attachment) {
    return attachment.record.kind == attachments::contracts::AttachmentKind::image;
  });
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
    availability = execution::build_required_capability_availability(
        **tools, plan, planned.snapshot, foundation::unix_time_ms_u64(),
        platform::preflight_permission_availability());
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
  budget.context_tokens = runtime::local_context_tokens(profile.context_tokens);
  return budget;
}

std::expected<PlanningOutcome, ChatTurnError> plan_turn(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const TurnContext& context,
    const foundation::CancellationToken& cancellation, const PipelineServices& services) {
  const std::string& turn_id = request.turn_id;
  const auto& logger = runtime.activity_logger();
  const bool tagged = request.explicit_tag_binding.has_value();
  const auto record_stage = [&](TaggedToolPathStageV1 stage, std::uint64_t latency,
                                std::optional<std::string> evidence) {
    TaggedToolPathHarnessV1::record(logger, tagged, turn_id, stage, "passed", latency, 0,
                                    std::nullopt, evidence);
  };
  auto manifest = turn_manifest(runtime, store, request, context.mod_access);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  std::optional<explicit_tags::ResolvedExplicitTags> tags;
  if (tagged) {
    auto resolved = resolve_session_explicit_tags(store, request.session_id, *manifest,
                                                  *request.explicit_tag_binding);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    tags = std::move(*resolved);
  }
  // Only a turn the user tagged for diagnosis sees the diagnostics capability.
  if (!binds_diagnose(tags)) static_cast<void>(manifest->unregister("system.diagnostics"));
  if (tags) {
    const std::uint64_t latency = elapsed_ms_since(context.started);
    record_stage(TaggedToolPathStageV1::tag_parse, latency, std::nullopt);
    record_stage(TaggedToolPathStageV1::capability_intersection, latency,
                 request.explicit_tag_binding->registry_digest);
  }
  routing::TurnSnapshot snapshot =
      runtime::build_snapshot(request, context.models, manifest->version(), context.attachments,
                              context.history, context.folder);
  if (tags) put_explicit_tag_labels(snapshot, *request.explicit_tag_binding, binds_diagnose(tags));

  auto persisted = runtime::load_accepted_routing(store, request, turn_id);
  if (!persisted) return std::unexpected(std::move(persisted.error()));
  std::optional<routing::RoutedTurn> routed;
  // A turn sent again after its routing was accepted starts as it did the first time: the
  // model's work plan stored with the routing stands in for a second selection call, whose reply
  // (and so the work-plan labels bound into the accepted routing) could differ.
  std::optional<ModelTurnStart> stored_start;
  if (*persisted) {
    routed = std::move((*persisted)->routed);
    if ((*persisted)->turn_start) {
      auto read = foundation::read_json_value<ModelTurnStart>(*(*persisted)->turn_start);
      if (!read) {
        return fail("turn_routing_evidence_invalid", "routing_replay", turn_id,
                    read.error().message);
      }
      stored_start = std::move(*read);
    }
  }
  if (!routed) {
    auto fresh = tags ? route_tagged_turn(snapshot, *manifest, *tags, turn_id)
                      : runtime::route(runtime, snapshot, *manifest, turn_id);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    routed = std::move(*fresh);
  }
  auto literal_filename = routing::exact_requested_office_filename(request.prompt);
  if (!literal_filename) {
    return fail("turn_plan_invalid", "routing", turn_id, literal_filename.error().message);
  }

  const auto selection_started = std::chrono::steady_clock::now();
  if (!stored_start) {
    auto selected = native_turn_start(runtime, store, request, context, *manifest,
                                      routed->target, cancellation, services.credentials.get(),
                                      services.observer,
                                      tags);
    if (!selected) return std::unexpected(std::move(selected.error()));
    stored_start = std::move(*selected);
  }
  ModelTurnStart start = std::move(*stored_start);
  if (tags) {
    const std::uint64_t latency = elapsed_ms_since(selection_started);
    record_stage(TaggedToolPathStageV1::provider_schema_projection, latency,
                 receipt_text(start, "/planningContext/outputSchemaSha256"));
    record_stage(TaggedToolPathStageV1::model_tool_choice, latency,
                 receipt_text(start, "/modelPlanDigest"));
  }
  foundation::Json planning_receipts = foundation::Json::object();
  if (start.planning_receipt) planning_receipts["capabilitySelection"] = *start.planning_receipt;
  put_work_plan_labels(snapshot, start);
  std::optional<foundation::Json> start_json;
  try {
    start_json = foundation::write_json_value(start);
  } catch (const std::exception&) {
    return fail("turn_routing_evidence_invalid", "routing_persistence", turn_id,
                "the turn start could not be written");
  }
  auto bound = runtime::bind_and_persist_model_plan_route(store, request, snapshot, *manifest,
                                                          std::move(*routed), turn_id,
                                                          start_json);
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
                      .plan = {},
                      .explicit_tags = std::move(tags),
                      .loop_start = {}};
  planned.local_budget = local_budget_for(
      planned.routed.target, system_hardware::collect_system_hardware_profile().local_budgets);

  const selection::NativeCapabilitySelection& chosen = planned.start.selection.selection;
  routing::TurnPlanInputs inputs;
  inputs.requested_filename = std::move(filename);
  if (planned.explicit_tags) inputs.explicit_tag_binding = planned.explicit_tags->binding;
  inputs.requested_candidate_count = chosen.requested_candidate_count;
  inputs.public_retrieval_mode = plan_retrieval_mode(chosen.public_retrieval_mode);
  inputs.evidence_authority = plan_evidence_authority(chosen.evidence_authority);
  auto plan = routing::build_turn_plan(planned.snapshot, planned.routed.decision,
                                       std::move(inputs), planned.start.selected_capability_ids,
                                       planned.manifest, network_policy(planned.snapshot));
  if (!plan) return fail("turn_plan_invalid", "routing", turn_id, plan.error().message);
  auto available = bind_availability(runtime, std::move(*plan), planned, turn_id);
  if (!available) return std::unexpected(std::move(available.error()));
  planned.plan = std::move(*available);
  const foundation::SystemClock clock;
  if (auto checked = preflight_required_capabilities(logger, planned.plan, turn_id, clock);
      !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto loop_start = check_start_envelope({.start = planned.start.selection,
                                          .plan = planned.plan,
                                          .tags = planned.explicit_tags,
                                          .target = planned.routed.target,
                                          .has_image_attachment = has_image_attachment(context)},
                                         planned.start.planning_receipt.has_value(), turn_id);
  if (!loop_start) return std::unexpected(std::move(loop_start.error()));
  planned.loop_start = std::move(*loop_start);
  return planned;
}

}  // namespace vask::turns::pipeline
