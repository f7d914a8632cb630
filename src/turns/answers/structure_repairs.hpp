// The one structural repair a rejected answer gets: the repair requests for a tool proposal and
// for a final answer (the rejected text, the exact failure and the unchanged schema, with
// instructions that forbid new work), the duplicate test, the turn error left after a repair, the
// structured-output reference of a completion receipt, and the recording of schema projection
// reconstruction receipts.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json.hpp"
#include "launch/activity_logger.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/completed_effects.hpp"
#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::answers {

// The "vask.tool_proposal_structure_repair.v1" request: the contract's output schema (copied),
// the repair basis and seven fixed instructions; the rest of the contract is dropped. Errors:
// "the tool proposal repair contract is not an object", "the tool proposal repair contract has
// no output schema".
std::expected<foundation::Json, std::string_view> require_tool_proposal_structure_repair(
    foundation::Json contract, std::string_view stable_failure_code,
    std::string_view first_failing_field_path, std::string_view rejected_candidate);

// The final-answer contract with "tools" emptied, "structuralRepair" set and its instructions
// replaced; an existing member keeps its place. Error: "the final response repair contract is not
// an object".
std::expected<foundation::Json, std::string_view> require_final_response_structure_repair(
    foundation::Json contract, std::string_view diagnostic, std::string_view rejected_answer,
    const CompletedEffectSetV1& completed_effects);

// Whether the repaired candidate is byte for byte the rejected one.
bool tool_proposal_repair_is_duplicate(std::string_view rejected, std::string_view repaired);

// A research-plan arguments error at "plan_semantics" whose detail names a missing query for a
// required proposition or too few queries for a domain.
bool is_research_query_coverage_shortfall(const tool_proposals::ToolProposalError& error);

// An argument-shape failure left after the repair becomes "model_arguments_invalid_after_repair"
// (stage "tool_proposal"); any other error is mapped as without a repair.
ChatTurnError tool_proposal_error_after_repair(const tool_proposals::ToolProposalError& error,
                                               std::string_view turn_id);

// "/structuredOutput/constraintPayloadSha256" when that member is absent
// "/receipt/structuredOutput/constraintPayloadSha256"; nothing unless the one used is a string.
std::optional<std::string> structured_output_diagnostic_ref(
    const std::optional<foundation::Json>& completion_receipt);

// Hands the receipt to `collect` (which keeps it in the turn's collector, or not when that is
// broken) and then writes the debug event "turn.schema_projection_reconstruction_receipted".
void record_schema_projection_reconstruction_receipt(
    const std::shared_ptr<launch::ActivityLogger>& logger, std::string_view turn_id,
    std::uint64_t model_step, std::string_view attempt_kind,
    const tool_proposals::SchemaProjectionReconstructionReceiptV2& receipt,
    const std::function<void(tool_proposals::SchemaProjectionReconstructionReceiptV2)>& collect);

}  // namespace vask::turns::answers
