// The public-research side of one autonomous tool call: before execution, a research proposal is
// admitted only with a readable plan and only as the turn's one research execution; after a
// successful execution, the bounded projection is checked, the evidence bound structurally and
// the adjudicated projection and mapping stored for synthesis.
#pragma once

#include <expected>
#include <optional>

#include "execution/web/planner/research_plan.hpp"
#include "foundation/json.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/autonomous_step_context.hpp"

namespace vask::turns::pipeline {

inline constexpr std::string_view kPublicResearchCapability = "web.public.research";

// The plan of a resolved research proposal's `arguments`, admitted as the turn's research
// execution. Errors at "tool_proposal": "turn_research_plan_missing", "turn_research_plan_invalid",
// "turn_research_additional_execution_forbidden"; "turn_pipeline_unavailable" while an evidence
// repair round is pending (candidate enrichment is not built).
std::expected<execution::web::planner::ResearchPlan, ChatTurnError> admit_public_research(
    AutonomousTurnInputs& turn, const foundation::Json& arguments);

// Binds the evidence of a successful research call whose model projection is `projection` and
// returns the adjudicated projection, which is also stored as the turn's projected research
// context beside the accepted mapping; logs "turn.research_evidence_bound". Errors at "synthesis":
// "turn_research_projection_missing", "research_projection_capacity_exceeded",
// "turn_research_structural_binding_invalid", "turn_research_semantic_evidence_invalid";
// "turn_pipeline_unavailable" for plans that need candidate enrichment, a qualified selection or
// a candidate matrix, which are not built.
std::expected<foundation::Json, ChatTurnError> bind_public_research_evidence(
    AutonomousTurnInputs& turn, const execution::web::planner::ResearchPlan& plan,
    const std::optional<foundation::Json>& projection);

}  // namespace vask::turns::pipeline
