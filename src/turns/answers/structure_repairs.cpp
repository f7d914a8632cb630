#include "turns/answers/structure_repairs.hpp"

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "turns/answers/internal/model_json.hpp"
#include "turns/answers/tool_proposal_turn_error.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;
using tool_proposals::ToolProposalError;
using tool_proposals::ToolProposalErrorKind;

bool is_argument_shape_failure(const ToolProposalError& error) {
  switch (error.kind) {
    case ToolProposalErrorKind::InvalidTransportSyntax:
    case ToolProposalErrorKind::InvalidOutput:
    case ToolProposalErrorKind::InvalidArguments:
    case ToolProposalErrorKind::InvalidArgumentsAt:
      return true;
    case ToolProposalErrorKind::InvalidResearchPlan:
      return error.detail == "plan_object" || error.detail == "plan_decode" ||
             error.detail == "plan_wrapper" || error.detail == "argument_wrapper" ||
             is_research_query_coverage_shortfall(error);
    default:
      return false;
  }
}

const std::string* string_at(const Json& value, const char* pointer) {
  const Json::json_pointer at(pointer);
  if (!value.contains(at)) return nullptr;
  const Json& found = value.at(at);
  return found.is_string() ? found.get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::expected<Json, std::string_view> require_tool_proposal_structure_repair(
    Json contract, std::string_view stable_failure_code,
    std::string_view first_failing_field_path, std::string_view rejected_candidate) {
  if (!contract.is_object()) {
    return std::unexpected("the tool proposal repair contract is not an object");
  }
  const auto schema = contract.find("outputSchema");
  if (schema == contract.end()) {
    return std::unexpected("the tool proposal repair contract has no output schema");
  }
  Json basis = Json::object();
  basis["schemaVersion"] = 1;
  basis["attempt"] = 1;
  basis["stableFailureCode"] = std::string(stable_failure_code);
  basis["firstFailingFieldPath"] = std::string(first_failing_field_path);
  basis["priorRejectedCandidate"] = std::string(rejected_candidate);
  Json request = Json::object();
  request["contract"] = "vask.tool_proposal_structure_repair.v1";
  request["outputSchema"] = std::move(*schema);
  request["repairBasis"] = std::move(basis);
  request["instructions"] = internal::sentence_list(
      {"Use repairBasis.priorRejectedCandidate as the only content to repair.",
       "Fix repairBasis.firstFailingFieldPath before returning the complete outputSchema object.",
       "Preserve every existing model-authored value byte-for-byte whenever it already satisfies "
       "outputSchema.",
       "When the failing required field is absent, author only the missing structural label from "
       "adjacent authored content without adding a factual claim, citation, source, or effect.",
       "Repair only the defect identified by repairBasis.stableFailureCode and "
       "repairBasis.firstFailingFieldPath.",
       "If a terminal command has an unclosed quote or heredoc, close its original delimiter "
       "while preserving the complete authored payload. Never truncate the document or add a new "
       "command to repair shell syntax.",
       "Return exactly one JSON object matching outputSchema. Do not execute, describe, or repeat "
       "any native effect."});
  return request;
}

std::expected<Json, std::string_view> require_final_response_structure_repair(
    Json contract, std::string_view diagnostic, std::string_view rejected_answer,
    const CompletedEffectSetV1& completed_effects) {
  if (!contract.is_object()) {
    return std::unexpected("the final response repair contract is not an object");
  }
  Json repair = Json::object();
  repair["schemaVersion"] = 1;
  repair["attempt"] = 1;
  repair["diagnostic"] = std::string(diagnostic);
  repair["priorModelResponse"] = std::string(rejected_answer);
  repair["completedEffects"] = foundation::write_json_value(completed_effects);
  contract["tools"] = Json::array();
  contract["structuralRepair"] = std::move(repair);
  contract["instructions"] = internal::sentence_list(
      {"Repair only the structure of priorModelResponse into the unchanged outputSchema.",
       "Preserve the prior model-authored meaning. Do not add, remove, or reinterpret a factual "
       "claim.",
       "completedEffects are immutable evidence of already-completed native actions. Never "
       "replay, propose, or describe a new action.",
       "Return only one outputSchema object. Do not add a tool, source, evidence identity, or "
       "factual statement."});
  return contract;
}

bool tool_proposal_repair_is_duplicate(std::string_view rejected, std::string_view repaired) {
  return foundation::sha256_hex(rejected) == foundation::sha256_hex(repaired);
}

bool is_research_query_coverage_shortfall(const ToolProposalError& error) {
  if (error.kind != ToolProposalErrorKind::InvalidResearchPlan ||
      error.detail != "plan_semantics" || !error.shape) {
    return false;
  }
  const auto detail = foundation::read_json(*error.shape);
  if (!detail) return false;
  const std::string* semantic = internal::string_member(*detail, "semanticDetail");
  return semantic && (*semantic == "required_proposition_has_no_query" ||
                      *semantic == "proposition_query_count_below_domain_requirement");
}

ChatTurnError tool_proposal_error_after_repair(const ToolProposalError& error,
                                               std::string_view turn_id) {
  if (is_argument_shape_failure(error)) {
    return ChatTurnError::make("model_arguments_invalid_after_repair", "tool_proposal", turn_id,
                               error.sentence());
  }
  return tool_proposal_error(error, turn_id);
}

std::optional<std::string> structured_output_diagnostic_ref(
    const std::optional<Json>& completion_receipt) {
  if (!completion_receipt) return std::nullopt;
  const Json& receipt = *completion_receipt;
  const char* direct = "/structuredOutput/constraintPayloadSha256";
  const std::string* found = receipt.contains(Json::json_pointer(direct))
                                 ? string_at(receipt, direct)
                                 : string_at(receipt, "/receipt/structuredOutput/"
                                                      "constraintPayloadSha256");
  if (found == nullptr) return std::nullopt;
  return *found;
}

void record_schema_projection_reconstruction_receipt(
    const std::shared_ptr<launch::ActivityLogger>& logger, std::string_view turn_id,
    std::uint64_t model_step, std::string_view attempt_kind,
    const tool_proposals::SchemaProjectionReconstructionReceiptV2& receipt,
    const std::function<void(tool_proposals::SchemaProjectionReconstructionReceiptV2)>& collect) {
  collect(receipt);
  Json fields = Json::object();
  fields["turnId"] = std::string(turn_id);
  fields["modelStep"] = model_step;
  fields["attemptKind"] = std::string(attempt_kind);
  fields["receipt"] = foundation::write_json_value(receipt);
  launch::ActivityLogger::record_best_effort(logger, launch::ActivityLogLevel::debug,
                                             "turns.runtime",
                                             "turn.schema_projection_reconstruction_receipted",
                                             fields);
}

}  // namespace vask::turns::answers
