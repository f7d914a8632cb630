#include "turns/pipeline/research_step_evidence.hpp"

#include "foundation/record.hpp"
#include "launch/activity_logger.hpp"
#include "turns/research/public_research_projection.hpp"
#include "turns/research/research_adjudication_projection.hpp"
#include "turns/research/structural_evidence_binding.hpp"
#include "turns/runtime/submit_serialized.hpp"

namespace vask::turns::pipeline {
namespace {

using execution::web::planner::ResearchPlan;
using foundation::Json;

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

bool coordinator_selected(const Json& projection) {
  const auto receipt = projection.find("providerCoordinatorReceipt");
  if (receipt == projection.end() || !receipt->is_object()) return false;
  const auto disposition = receipt->find("finalDisposition");
  return disposition != receipt->end() && *disposition == "selected";
}

}  // namespace

std::expected<ResearchPlan, ChatTurnError> admit_public_research(AutonomousTurnInputs& turn,
                                                                 const Json& arguments) {
  const auto plan_value = arguments.is_object() ? arguments.find("plan") : arguments.end();
  if (!arguments.is_object() || plan_value == arguments.end()) {
    return fail("turn_research_plan_missing", "tool_proposal", turn.turn_id,
                "the resolved public-research proposal has no plan");
  }
  auto plan = foundation::read_json_value<ResearchPlan>(*plan_value);
  if (!plan) return fail("turn_research_plan_invalid", "tool_proposal", turn.turn_id, plan.error().message);

  auto state = lock_slot(turn.slots.research_repair_state, "research evidence repair state is available",
                         turn.turn_id);
  if (!state) return std::unexpected(std::move(state.error()));
  if ((*state)->repair_requested) {
    return fail(runtime::kTurnPipelineUnavailable, "tool_proposal", turn.turn_id,
                "the evidence-repair round is unavailable");
  }
  if ((*state)->successful_executions > 0) {
    return fail("turn_research_additional_execution_forbidden", "tool_proposal", turn.turn_id,
                "public research already reached its terminal execution round");
  }
  return std::move(*plan);
}

std::expected<Json, ChatTurnError> bind_public_research_evidence(
    AutonomousTurnInputs& turn, const ResearchPlan& plan, const std::optional<Json>& projection) {
  const std::string& turn_id = turn.turn_id;
  if (!projection) {
    return fail("turn_research_projection_missing", "synthesis", turn_id,
                "successful public research produced no bounded model projection");
  }
  if (auto invalid = runtime::validate_public_research_projection_integrity(*projection)) {
    return fail("research_projection_capacity_exceeded", "synthesis", turn_id, *invalid);
  }
  {
    auto state = lock_slot(turn.slots.research_repair_state,
                           "research evidence repair state is available", turn_id);
    if (!state) return std::unexpected(std::move(state.error()));
    if (coordinator_selected(*projection) && plan.selection_mode && plan.requested_candidate_count &&
        plan.candidates.empty() && (*state)->successful_executions == 0) {
      return fail(runtime::kTurnPipelineUnavailable, "synthesis", turn_id,
                  "candidate enrichment of research plans is unavailable");
    }
  }
  if (plan.selection_mode) {
    return fail(runtime::kTurnPipelineUnavailable, "synthesis", turn_id,
                "qualified selections and verified comparisons are unavailable");
  }

  auto binding = runtime::structurally_bind_research_evidence(*projection);
  if (!binding) {
    return fail("turn_research_structural_binding_invalid", "synthesis", turn_id, binding.error());
  }
  Json adjudicated = *projection;
  if (auto applied = runtime::apply_research_evidence_adjudication_to_projection(
          adjudicated, binding->canonical_mapping, binding->unsupported_required_propositions);
      !applied) {
    return fail("turn_research_semantic_evidence_invalid", "synthesis", turn_id, applied.error());
  }
  {
    auto mapping = lock_slot(turn.slots.accepted_research_mapping,
                             "accepted research mapping is available", turn_id);
    if (!mapping) return std::unexpected(std::move(mapping.error()));
    **mapping = binding->canonical_mapping;
  }
  {
    auto state = lock_slot(turn.slots.research_repair_state,
                           "research evidence repair state is available", turn_id);
    if (!state) return std::unexpected(std::move(state.error()));
    (*state)->record_success(plan, *projection, false);
  }
  launch::ActivityLogger::record_best_effort(
      turn.logger, launch::ActivityLogLevel::info, "turns.runtime", "turn.research_evidence_bound",
      Json{{"turnId", turn_id},
           {"bindingMode", "typed_receipt_graph"},
           {"unsupportedRequiredPropositionIds", binding->unsupported_required_propositions},
           {"candidateMatrixComplete", nullptr},
           {"candidateEnrichmentRequired", false}});
  {
    auto context = lock_slot(turn.slots.projected_research_context,
                             "projected research context is available", turn_id);
    if (!context) return std::unexpected(std::move(context.error()));
    **context = adjudicated;
  }
  return adjudicated;
}

}  // namespace vask::turns::pipeline
