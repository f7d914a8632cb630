#include "turns/pipeline/answer_execution.hpp"

#include <optional>
#include <utility>

#include "data/store/facts/trusted_fact_store.hpp"
#include "foundation/json_writer.hpp"
#include "turns/answers/content_model_receipts.hpp"
#include "turns/answers/context_segments.hpp"
#include "network/airgap.hpp"
#include "turns/data_error.hpp"
#include "turns/runtime/content_context.hpp"
#include "turns/runtime/session_turn_context.hpp"
#include "turns/runtime/submit_serialized.hpp"

namespace vask::turns::pipeline {
namespace {

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

bool drafts_one_email(const routing::TurnPlan& plan) {
  return plan.output_kind == routing::TurnOutputKind::native_effect &&
         plan.required_capability_ids.size() == 1 &&
         plan.required_capability_ids.front() == "apple.mail.draft";
}

}  // namespace

std::expected<AcceptedExecution, ChatTurnError> accept_execution(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    const TurnContext& context, const PlannedTurn& planned) {
  const std::string& turn_id = request.turn_id;
  std::string content_model_id = context.models.local_model_id;
  if (planned.routed.target == routing::RoutingTarget::configured_cloud) {
    auto cloud = runtime::required_cloud_model(context.models, turn_id);
    if (!cloud) return std::unexpected(std::move(cloud.error()));
    content_model_id = cloud->model_id;
  }

  std::vector<routing::ContextSegment> segments = runtime::content_context(
      context.models.project, context.models.scratchpad, context.agent, context.attachments,
      context.profile, network::airgap::air_gap_mode_active());
  if (context.ambient_memory) segments.push_back(*context.ambient_memory);
  auto facts =
      data::store::resolve_trusted_fact_refs(store, request.session_id, planned.plan.trusted_fact_refs);
  if (!facts) return std::unexpected(data_error(facts.error(), "trusted_fact_resolution", turn_id));
  if (auto segment = answers::trusted_fact_context_segment(*facts)) {
    segments.push_back(std::move(*segment));
  }
  const selection::NativeCapabilitySelection& selected = planned.start.selection.selection;
  if (selected.prior_answer_reference.kind ==
      selection::PriorAnswerReference::Kind::presented_selection_option) {
    return fail(runtime::kTurnPipelineUnavailable, "trusted_fact_resolution", turn_id,
                "presented selection options cannot be resolved in this build");
  }
  if (drafts_one_email(planned.plan)) segments.push_back(answers::email_draft_response_context());
  if (planned.plan.output_kind == routing::TurnOutputKind::rendered_structured_text &&
      selected.table_columns) {
    segments.push_back(answers::structured_text_response_context(*selected.table_columns,
                                                                 selected.summary_bullet_count));
  }
  if (request.quick_launcher && request.quick_launcher->clipboard_change_count) {
    return fail(runtime::kTurnPipelineUnavailable, "preflight", turn_id,
                "the quick launcher's clipboard cannot be checked in this build");
  }

  auto plan_digest = planned.plan.digest();
  if (!plan_digest) {
    return fail("turn_plan_digest_failed", "routing", turn_id, plan_digest.error().message);
  }
  auto execution = routing::TurnExecutionContext::from_turn_plan(
      planned.snapshot, planned.routed.decision, planned.plan, planned.manifest,
      std::move(segments), content_model_id, foundation::Json::object());
  if (!execution) {
    return fail("turn_execution_envelope_invalid", "routing", turn_id, execution.error().message);
  }
  std::optional<foundation::Json> receipts;
  answers::merge_planning_receipt(
      receipts, "acceptedTurnPlan",
      {{"plan", foundation::write_json_value(planned.plan)}, {"planDigest", *plan_digest}});
  if (!planned.planning_receipts.empty()) {
    answers::merge_planning_receipt(receipts, "capabilitySelection", planned.planning_receipts);
  }
  return AcceptedExecution{std::move(content_model_id), std::move(*plan_digest),
                           std::move(*execution), std::move(*receipts)};
}

}  // namespace vask::turns::pipeline
