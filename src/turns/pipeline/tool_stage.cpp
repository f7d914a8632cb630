#include "turns/pipeline/tool_stage.hpp"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

#include "data/store/conversation/conversation_messages.hpp"
#include "foundation/clock.hpp"
#include "turns/answers/native_result_projection.hpp"
#include "turns/answers/tool_proposal_turn_error.hpp"
#include "turns/answers/tool_result_projection.hpp"
#include "turns/data_error.hpp"
#include "turns/pipeline/autonomous_loop_stage.hpp"
#include "turns/pipeline/autonomous_step_contracts.hpp"
#include "turns/pipeline/autonomous_turn_execution.hpp"
#include "turns/pipeline/deterministic_execution.hpp"
#include "turns/pipeline/document_query_ports.hpp"
#include "turns/pipeline/internal_memory_port.hpp"
#include "turns/pipeline/milestone_events.hpp"
#include "turns/pipeline/office_deliverables_port.hpp"
#include "turns/pipeline/pipeline_helpers.hpp"
#include "turns/pipeline/product_apple_port.hpp"
#include "turns/pipeline/project_tools_port.hpp"
#include "turns/pipeline/proposal_execution.hpp"
#include "turns/pipeline/store_artifact_index.hpp"
#include "turns/pipeline/research_evidence_replies.hpp"
#include "turns/research/product_evidence_projections.hpp"
#include "turns/runtime/routing_conversation.hpp"
#include "turns/runtime/runtime_model_status.hpp"
#include "turns/selection/personal_context.hpp"
#include "turns/selection/turn_capability_scope.hpp"
#include "turns/selection/turn_continuations.hpp"
#include "turns/tool_proposals/apple_google_resolution.hpp"
#include "turns/tool_proposals/document_contract_bindings.hpp"
#include "turns/tool_proposals/file_family_resolution.hpp"
#include "turns/tool_proposals/shell_web_resolution_ports.hpp"
#include "turns/tool_proposals/store_family_resolution.hpp"
#include "turns/tool_proposals/tool_proposal_contract.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

std::unexpected<ChatTurnError> proposal_failure(const tool_proposals::ToolProposalError& error,
                                                std::string_view turn_id) {
  return std::unexpected(answers::tool_proposal_error(error, turn_id));
}

// Trusted data a binder adds: the first value as it is, a later one paired with what is there.
void add_tool_result_data(Json& contract, Json data) {
  auto existing = contract.find("toolResultData");
  if (existing == contract.end()) {
    contract["toolResultData"] = std::move(data);
    return;
  }
  Json pair = Json::array({std::move(*existing), std::move(data)});
  *existing = std::move(pair);
}

// The tool contract bound to who the user is, the chat so far (`history`, which holds the turn's
// user message) and the trusted data of the turn, so that the loop's model can act on a file or
// answer named earlier in the chat.
std::expected<Json, ChatTurnError> bound_tool_contract(
    const ToolStageTurn& turn, std::span<const data::ChatMessageRecord> history,
    const foundation::Clock& clock) {
  const std::string& turn_id = turn.request.turn_id;
  auto contract = tool_proposals::tool_proposal_contract(turn.execution, turn.manifest, clock);
  if (!contract) return proposal_failure(contract.error(), turn_id);
  const bool on_device =
      turn.plan.content_model_target == routing::ContentModelTarget::active_on_device;
  (*contract)["personalContext"] = selection::selection_personal_context(
      turn.context.profile, turn.context.agent, on_device, turn.context.ambient_memory);
  selection::bind_referenced_tool_argument_context(
      *contract, turn.execution.capability_ids, runtime::routing_conversation(history), history,
      turn.request.prompt);
  auto documents =
      tool_proposals::bind_trusted_document_query_contract(*contract, turn.context.attachments);
  if (!documents) return proposal_failure(documents.error(), turn_id);
  if (*documents) add_tool_result_data(*contract, std::move(**documents));
  return std::move(*contract);
}

// Records the verified effects of `receipts` in the turn's collections, against the registry's
// manifest under the tools read lock.
std::expected<void, ChatTurnError> record_verified_effects(
    const ToolStageTurn& turn, std::span<const execution::receipts::NativeReceipt> receipts) {
  if (receipts.empty()) return {};
  const std::string& turn_id = turn.request.turn_id;
  auto tools = turn.runtime.native_tools().read();
  if (!tools) return std::unexpected(tools_lock_unavailable(turn_id));
  foundation::GuardedMutex<CompletedEffectSetV1> effects(turn.collections.completed_effects());
  StoreArtifactIndex artifacts(turn.store);
  auto recorded = answers::record_and_project_verified_effects(
      artifacts, turn.request.session_id, turn_id, (*tools)->manifest(), effects, receipts);
  if (auto held = effects.lock()) {
    turn.collections.update_completed_effects(
        [&held](CompletedEffectSetV1& set) { set = **held; });
  }
  return recorded;
}

struct ToolLoopRun {
  AutonomousLoopStageOutcome outcome;
  std::optional<Json> receipt;
};

bool is_office_export(const std::string& id) {
  return id == "deliverables.export_executive_docx" || id == "deliverables.export_financial_xlsx";
}

// Hands the turn to the autonomous loop over the turn's content model, its step contracts and
// its native tools; calls are numbered after the accepted capabilities, so their keys never meet.
std::expected<ToolLoopRun, ChatTurnError> run_tool_loop(const ToolStageTurn& turn,
                                                        const ToolStageServices& services,
                                                        const Json& contract,
                                                        const foundation::Clock& clock) {
  const std::string& turn_id = turn.request.turn_id;
  const auto& capability_ids = turn.execution.capability_ids;
  AutonomousTurnSlots slots(turn.collections);
  AutonomousTurnInputs inputs{turn_id, turn.execution.original_user_request,
                              turn.runtime.activity_logger(), services.attempts, slots};
  inputs.target = turn.plan.content_model_target;
  inputs.context_limit = turn.context_limit;
  inputs.answer_output_tokens = turn.answer_output_tokens;
  inputs.tagged = turn.request.explicit_tag_binding.has_value();
  inputs.requested_filename = turn.plan.requested_filename;
  inputs.requested_structure = turn.loop_seed.requested_structure;
  ProductResearchEvidenceReplies research_evidence;
  inputs.research_evidence = &research_evidence;
  const std::string delivery_capability = loop_delivery_capability(capability_ids);
  if (auto seeded = seed_delivery_receipt(slots, delivery_capability,
                                          turn.loop_seed.deliverable_reductions, turn_id);
      !seeded) {
    return std::unexpected(std::move(seeded.error()));
  }

  SelectionStepContracts contracts(selection::runtime_capability_handler(capability_ids),
                                   turn.execution, turn.manifest, contract, clock);
  AutonomousStepProposalInputs proposal{inputs, contracts, contract, turn_id,
                                        turn.tool_output_tokens};
  proposal.office_deliverable =
      !capability_ids.empty() && std::ranges::all_of(capability_ids, is_office_export);
  proposal.cloud_route =
      turn.plan.content_model_target == routing::ContentModelTarget::configured_cloud;
  proposal.offers_public_research =
      std::ranges::find(capability_ids, "web.public.research") != capability_ids.end();
  proposal.explicit_tag_sequence = turn.loop_start.explicit_tag_sequence;
  proposal.seeded_proposal = turn.loop_start.atomic_start;
  proposal.response_shape = turn.loop_start.response_shape;

  StoreArtifactIndex artifacts(turn.store);
  TurnStepExecutionPorts ports({turn.runtime, turn.manifest, turn.snapshot, turn.execution,
                                services.families, services.environment, turn.collections,
                                artifacts, turn.request.session_id, turn_id, turn.request.prompt,
                                turn.context.folder, turn.control.cancellation()});
  AutonomousStepExecutionInputs execution{inputs, ports, turn.execution};
  execution.required_capability_ids = turn.plan.required_capability_ids;
  execution.first_proposal_number = capability_ids.size();
  execution.explicit_tag_sequence = turn.loop_start.explicit_tag_sequence;
  execution.diagnose_bound = turn.loop_start.diagnose_bound;
  FailureExplanationContext explanation{inputs, delivery_capability, turn_id};
  TurnLoopOperations operations(proposal, execution, explanation);
  RuntimeMilestoneObserver observer(turn.request.session_id, turn_id,
                                    turn.runtime.event_emitter());

  ToolLoopRun run;
  auto outcome = run_autonomous_loop_stage(slots, turn.control, observer, operations,
                                           turn.execution.original_user_request, turn_id,
                                           run.receipt);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  run.outcome = std::move(*outcome);
  return run;
}

}  // namespace

tool_proposals::CapabilityFamilyPorts product_capability_family_ports(
    const std::optional<data::store::DataStore>& store) {
  tool_proposals::CapabilityFamilyPorts ports;
  ports.connect(tool_proposals::CapabilityFamily::files,
                tool_proposals::file_family(std::nullopt));
  const auto apple = std::make_shared<ProductApplePort>();
  ports.connect(tool_proposals::CapabilityFamily::apple_apps,
                tool_proposals::apple_apps_family(apple));
  ports.connect(tool_proposals::CapabilityFamily::apple_calendar,
                tool_proposals::apple_calendar_family(apple));
  ports.connect(tool_proposals::CapabilityFamily::public_web,
                tool_proposals::public_web_family(
                    std::make_shared<tool_proposals::ProductPublicWebPort>()));
  ports.connect(tool_proposals::CapabilityFamily::browser_navigation,
                tool_proposals::browser_navigation_family(
                    std::make_shared<tool_proposals::ProductVisibleBrowserNavigationPort>()));
  ports.connect(tool_proposals::CapabilityFamily::office_deliverables,
                tool_proposals::office_deliverables_family(product_office_deliverables_port()));
  if (!store) return ports;
  const auto documents = std::make_shared<StoreDocumentQueriesPort>(*store);
  ports.connect(tool_proposals::CapabilityFamily::local_document_query,
                tool_proposals::local_document_query_family(documents));
  ports.connect(tool_proposals::CapabilityFamily::project_document_query,
                tool_proposals::project_document_query_family(
                    std::make_shared<StoreChatSessionsPort>(*store), documents));
  const auto project_tools = std::make_shared<StoreProjectToolsPort>(*store);
  ports.connect(tool_proposals::CapabilityFamily::project_document_comparison,
                tool_proposals::project_document_comparison_family(
                    std::make_shared<StoreChatSessionsPort>(*store), project_tools));
  ports.connect(tool_proposals::CapabilityFamily::project_scratchpad,
                tool_proposals::project_scratchpad_family(
                    std::make_shared<StoreChatSessionsPort>(*store), project_tools));
  ports.connect(tool_proposals::CapabilityFamily::internal_memory,
                tool_proposals::internal_memory_family(
                    std::make_shared<StoreChatSessionsPort>(*store),
                    std::make_shared<StoreInternalMemoryPort>(*store)));
  return ports;
}

std::expected<ToolStageOutcome, ChatTurnError> run_tool_stage(const ToolStageTurn& turn,
                                                              const ToolStageServices& services) {
  const std::string& turn_id = turn.request.turn_id;
  const auto& capability_ids = turn.execution.capability_ids;
  auto status = runtime::session_runtime_model_status(
      turn.store, turn.context.session.routing_mode, turn.context.models, turn.context.history,
      turn_id);
  if (!status) return std::unexpected(std::move(status.error()));
  auto deterministic = execute_accepted_capabilities(turn.runtime, turn.snapshot, turn.execution,
                                                     *status, turn_id);
  if (!deterministic) return std::unexpected(std::move(deterministic.error()));
  if (auto recorded = record_verified_effects(turn, deterministic->receipts); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  if (turn.control.cancellation().is_cancelled()) {
    return fail("turn_cancelled", "execution", turn_id, "the active turn was cancelled");
  }
  ToolStageOutcome outcome;
  outcome.native_receipts = std::move(deterministic->receipts);
  outcome.navigation_target = std::move(deterministic->navigation_target);

  const bool needs_proposal =
      std::ranges::any_of(capability_ids, [](const std::string& id) {
        return tool_proposals::capability_requires_tool_proposal(id);
      });
  const bool only_runtime_status =
      capability_ids.size() == 1 && capability_ids.front() == "system.runtime_status";
  if (turn.plan.content_model_target == routing::ContentModelTarget::deterministic_native &&
      !only_runtime_status) {
    if (needs_proposal) {
      return fail("turn_tool_arguments_require_content_model", "tool_proposal", turn_id,
                  "the accepted deterministic route requires typed tool arguments from a content "
                  "model");
    }
    if (outcome.native_receipts.empty()) {
      return fail("turn_deterministic_action_missing", "execution", turn_id,
                  "a deterministic route did not produce a native receipt");
    }
    outcome.completes_without_model = true;
    return outcome;
  }

  auto history = data::store::list_chat_messages(turn.store, turn.request.session_id);
  if (!history) return std::unexpected(data_error(history.error(), "load", turn_id));
  outcome.history = std::move(*history);
  if (!needs_proposal) return outcome;

  const foundation::SystemClock clock;
  auto contract = bound_tool_contract(turn, outcome.history, clock);
  if (!contract) return std::unexpected(std::move(contract.error()));
  auto loop = run_tool_loop(turn, services, *contract, clock);
  if (!loop) return std::unexpected(std::move(loop.error()));
  const runtime::ProductEvidenceProjections projections;
  for (ExecutedToolProposal& entry : loop->outcome.execution_records) {
    outcome.tool_results.push_back(answers::project_tool_result_for_content_model_with_context(
        entry.receipt.capability_id, entry.native_result.value_or(Json()), projections));
    outcome.native_receipts.push_back(std::move(entry.receipt));
  }
  outcome.final_answer = std::move(loop->outcome.final_answer);
  if (loop->outcome.follow_up_suggestions) {
    outcome.follow_up_suggestions = std::move(*loop->outcome.follow_up_suggestions);
  }
  outcome.loop_receipt = std::move(loop->receipt);
  outcome.delivery_receipt = std::move(loop->outcome.delivery_receipt);
  outcome.accepted_research_mapping = std::move(loop->outcome.accepted_research_mapping);
  return outcome;
}

std::expected<ToolStageOutcome, ChatTurnError> run_turn_tools(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const TurnContext& context, const PlannedTurn& planned,
    const routing::TurnExecutionContext& execution, ActiveTurnControl& control,
    runtime::TurnCollections& collections,
    std::shared_ptr<const credentials::CredentialBackend> credentials) {
  const auto& budget = planned.local_budget;
  TurnContentModelAttempts attempts(ContentModelTurn{.runtime = runtime,
                                                     .store = store,
                                                     .models = context.models,
                                                     .attachments = context.attachments,
                                                     .session_id = request.session_id,
                                                     .turn_id = request.turn_id,
                                                     .cancellation = control.cancellation(),
                                                     .credentials = std::move(credentials)});
  const tool_proposals::CapabilityFamilyPorts families = product_capability_family_ports(store);
  const platform::Environment environment = platform::Environment::from_process();
  const selection::NativeCapabilitySelection& selected = planned.start.selection.selection;
  const ToolStageTurn turn{
      .runtime = runtime,
      .store = store,
      .request = request,
      .context = context,
      .manifest = planned.manifest,
      .snapshot = planned.snapshot,
      .plan = planned.plan,
      .execution = execution,
      .control = control,
      .collections = collections,
      .loop_seed = {.deliverable_reductions = selected.deliverable_reductions,
                    .requested_structure = selected.requested_structure},
      .tool_output_tokens = budget.tool_output_tokens,
      .answer_output_tokens = budget.answer_output_tokens,
      .context_limit = planned.routed.target == routing::RoutingTarget::active_on_device
                           ? std::optional(clamp_token_limit(context.session.context_limit_tokens,
                                                             budget.context_tokens))
                           : std::nullopt,
      .loop_start = planned.loop_start};
  return run_tool_stage(turn, {attempts, families, environment});
}

}  // namespace vask::turns::pipeline
