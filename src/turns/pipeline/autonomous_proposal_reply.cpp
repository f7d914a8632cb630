#include "turns/pipeline/autonomous_proposal_reply.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/answers/parse_boundary.hpp"
#include "turns/answers/structural_diagnostics.hpp"
#include "turns/answers/structure_repairs.hpp"
#include "turns/answers/tool_proposal_turn_error.hpp"
#include "turns/pipeline/autonomous_envelope_binding.hpp"
#include "turns/research/research_query_coverage_repair.hpp"
#include "turns/runtime/tagged_tool_path.hpp"
#include "turns/selection/tagged_invocation.hpp"
#include "turns/tool_proposals/rejected_candidate_diagnostic.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;
using launch::ActivityLogLevel;
using launch::ActivityLogger;
using runtime::TaggedToolPathHarnessV1;
using runtime::TaggedToolPathStageV1;
using Envelope = tool_proposals::CapabilityToolProposalEnvelope;
using ValidInvocation = selection::ValidTaggedInvocation<Envelope>;
using RepairableInvocation = selection::RepairableTaggedInvocation<std::monostate>;
using FatalInvocation = selection::FatalTaggedInvocation;

auto validate(tool_proposals::ToolProposalParseAttemptV2 attempt) {
  return selection::validate_tagged_invocation(
      selection::TaggedInvocationAttempt<Envelope, std::monostate>{std::move(attempt.outcome), {}});
}

std::string_view first_path(const RepairableInvocation& rejected) {
  return rejected.diagnostics.paths.front();
}
std::string_view first_code(const RepairableInvocation& rejected) {
  return rejected.diagnostics.codes.front();
}

constexpr std::string_view kCoverageRepairInstructions =
    "For every required query slot, author exactly the requested number of distinct standalone "
    "search-engine phrases for that slot's exact proposition. Seek independent source "
    "opportunities. Do not modify the frozen plan, repeat an existing normalized query, address an "
    "assistant, concatenate conversation history, or return query or proposition IDs.";

constexpr std::string_view kCoverageRepairStage = "research_query_coverage_repair";

constexpr std::string_view kStructuralRepairInstructions =
    "Return one corrected outputSchema object. Fix firstFailingFieldPath first. Preserve every "
    "existing authored value. If a required structural label is absent, author only that label "
    "from adjacent authored content without adding a factual claim.";

void harness(const AutonomousTurnInputs& inputs, TaggedToolPathStageV1 stage,
             std::string_view status, std::uint8_t retry,
             std::optional<std::string_view> code = std::nullopt) {
  TaggedToolPathHarnessV1::record(inputs.logger, inputs.tagged, inputs.turn_id, stage, status, 0,
                                  retry, code, std::nullopt);
}

// One parse of `text` behind the boundary, its transport receipt kept and its reconstruction
// receipt bound to the schema the reply answered.
template <class Parser>
std::expected<tool_proposals::ToolProposalParseAttemptV2, ChatTurnError> parse_reply(
    AutonomousTurnInputs& inputs, const AutonomousStepCall& call, std::string_view parse_stage,
    std::string_view attempt_kind, const answers::StructuredContractDigests& digests,
    Parser&& parser) {
  const answers::ParseLabels labels{inputs.turn_id,          call.step,
                                    parse_stage,             attempt_kind,
                                    digests.contract_digest, digests.schema_digest};
  auto attempt =
      answers::parse_with_fail_closed_boundary(inputs.logger, labels, std::forward<Parser>(parser));
  if (!attempt) return std::unexpected(std::move(attempt.error()));
  if (attempt->transport_envelope_normalization) {
    auto receipts = lock_slot(inputs.slots.transport_normalization_receipts,
                              "transport normalization receipt set is available", inputs.turn_id);
    if (!receipts) return std::unexpected(std::move(receipts.error()));
    (*receipts)->push_back(*attempt->transport_envelope_normalization);
  }
  if (attempt->schema_projection_reconstruction) {
    attempt->schema_projection_reconstruction->bind_authoritative_schema(digests.schema_digest);
  }
  return std::move(*attempt);
}

void record_rejection(const AutonomousTurnInputs& inputs, const AutonomousStepCall& call,
                      std::string_view parse_stage, std::string_view attempt_kind,
                      const RepairableInvocation& rejected, std::string_view text,
                      const answers::StructuredContractDigests& digests) {
  answers::StructuralDiagnosticSetV1 diagnostics;
  diagnostics.attempt_kind = std::string(attempt_kind);
  diagnostics.model_step = static_cast<std::int64_t>(call.step);
  diagnostics.contract_digest = digests.contract_digest;
  diagnostics.schema_digest = digests.schema_digest;
  diagnostics.field_paths = rejected.diagnostics.paths;
  diagnostics.validation_codes = rejected.diagnostics.codes;
  Json fields = Json::object();
  fields["turnId"] = inputs.turn_id;
  fields["attemptKind"] = attempt_kind;
  fields["invariantCode"] = first_code(rejected);
  fields["structuralDiagnostics"] = foundation::write_json_value(diagnostics);
  fields["candidateShape"] = foundation::write_json_value(
      tool_proposals::rejected_candidate_shape_diagnostic(text, attempt_kind));
  fields["modelStep"] = call.step;
  fields["parseStage"] = parse_stage;
  fields["contractDigest"] = digests.contract_digest;
  fields["schemaDigest"] = digests.schema_digest;
  ActivityLogger::record_best_effort(inputs.logger, ActivityLogLevel::debug, "turns.runtime",
                                     "turn.tool_proposal_rejected", fields);
}

ChatTurnError contract_invalid(std::string_view turn_id, std::string_view message) {
  return ChatTurnError::make("turn_tool_contract_invalid", "tool_proposal", turn_id, message);
}

ChatTurnError coverage_repair_invalid(std::string_view turn_id, std::string_view message) {
  return ChatTurnError::make("turn_research_query_coverage_repair_invalid", "tool_proposal",
                             turn_id, message);
}

// What the one repair of a rejected reply sends and how its answer is read.
struct RepairRound {
  std::string contract_text;
  std::string_view instructions;
  context_capacity::LocalInferencePhase phase;
  std::string parse_stage;
  std::string_view material_change;
  std::optional<execution::web::planner::ResearchPlan> frozen_plan;  // a coverage repair
};

// The structural repair of a rejected reply: its contract names the failure and keeps the schema.
std::expected<RepairRound, ChatTurnError> structural_repair_round(
    const AutonomousTurnInputs& inputs, const AutonomousStepCall& call,
    const RepairableInvocation& rejected, std::string_view text) {
  auto contract = foundation::read_json(call.contract_text);
  if (!contract) return std::unexpected(contract_invalid(inputs.turn_id, contract.error().message));
  auto repair = answers::require_tool_proposal_structure_repair(
      std::move(*contract), first_code(rejected), first_path(rejected), text);
  if (!repair) return std::unexpected(contract_invalid(inputs.turn_id, repair.error()));
  return RepairRound{foundation::write_compact_json(*repair),
                     kStructuralRepairInstructions,
                     context_capacity::LocalInferencePhase::tool_proposal,
                     call.parse_stage,
                     "bounded_structural_context",
                     std::nullopt};
}

// The coverage repair of a reply whose research plan is short of queries: the plan is recovered
// from the reply and frozen, and the contract asks only for the missing queries.
std::expected<RepairRound, ChatTurnError> coverage_repair_round(
    AutonomousTurnInputs& inputs, const AutonomousStepCall& call,
    const RepairableInvocation& rejected, std::string_view text) {
  const answers::ParseLabels labels{inputs.turn_id,
                                    call.step,
                                    "research_query_coverage_recovery",
                                    "coverage_recovery",
                                    call.digests.contract_digest,
                                    call.digests.schema_digest};
  auto recovered = answers::parse_with_fail_closed_boundary(
      inputs.logger, labels, [&] { return call.recover_research_plan(text); });
  if (!recovered) return std::unexpected(std::move(recovered.error()));
  if (!*recovered) {
    return std::unexpected(answers::tool_proposal_error(rejected.error, inputs.turn_id));
  }
  auto plan = std::move(**recovered);
  auto contract = runtime::require_research_query_coverage_repair(plan);
  if (!contract) return std::unexpected(coverage_repair_invalid(inputs.turn_id, contract.error()));
  std::string contract_text = foundation::write_compact_json(*contract);
  std::size_t missing = 0;
  const auto deficits = plan.query_coverage_deficits();
  for (const auto& deficit : deficits) missing += deficit.missing;
  ActivityLogger::record_best_effort(inputs.logger, ActivityLogLevel::debug, "turns.runtime",
                                     "turn.research_query_coverage_repair.requested",
                                     Json{{"turnId", inputs.turn_id},
                                          {"contractBytes", contract_text.size()},
                                          {"deficitCount", deficits.size()},
                                          {"missingQueryCount", missing}});
  return RepairRound{std::move(contract_text),
                     kCoverageRepairInstructions,
                     context_capacity::LocalInferencePhase::research_repair,
                     std::string(kCoverageRepairStage),
                     "research_query_coverage_contract",
                     std::move(plan)};
}

}  // namespace

std::expected<ToolCalls, ChatTurnError> handle_tool_proposal_reply(AutonomousTurnInputs& inputs,
                                                                   const AutonomousStepCall& call,
                                                                   std::string reply_text) {
  auto attempt = parse_reply(inputs, call, call.parse_stage, "initial", call.digests,
                             [&] { return call.parse_proposals(reply_text); });
  if (!attempt) return std::unexpected(std::move(attempt.error()));
  auto reconstruction = attempt->schema_projection_reconstruction;
  auto verdict = validate(std::move(*attempt));
  if (auto* valid = std::get_if<ValidInvocation>(&verdict)) {
    harness(inputs, TaggedToolPathStageV1::argument_validation, "passed", 0);
    harness(inputs, TaggedToolPathStageV1::conditional_repair, "not_required", 0);
    return bind_validated_envelope(inputs, call.step, std::move(valid->invocation), "initial",
                                   std::move(reply_text), std::move(reconstruction));
  }
  if (reconstruction) record_reconstruction(inputs, call.step, "initial", *reconstruction);
  if (auto* fatal = std::get_if<FatalInvocation>(&verdict)) {
    return std::unexpected(answers::tool_proposal_error(fatal->error, inputs.turn_id));
  }
  const auto rejected = std::get<RepairableInvocation>(std::move(verdict));
  harness(inputs, TaggedToolPathStageV1::argument_validation, "failed", 0,
          first_code(rejected));
  record_rejection(inputs, call, call.parse_stage, "initial", rejected, reply_text, call.digests);

  const bool coverage = answers::is_research_query_coverage_shortfall(rejected.error);
  {
    auto used = lock_slot(inputs.slots.tool_proposal_repair_used,
                          "tool proposal repair state is available", inputs.turn_id);
    if (!used) return std::unexpected(std::move(used.error()));
    if (**used) return std::unexpected(answers::tool_proposal_error(rejected.error, inputs.turn_id));
    **used = true;
  }
  auto round = coverage ? coverage_repair_round(inputs, call, rejected, reply_text)
                        : structural_repair_round(inputs, call, rejected, reply_text);
  if (!round) return std::unexpected(std::move(round.error()));
  const auto repair_digests = answers::structured_contract_digests(round->contract_text);
  // A coverage repair always changes the contract: it asks for new queries only.
  if (!coverage && repair_digests.contract_digest == call.digests.contract_digest) {
    return std::unexpected(ChatTurnError::make("turn_tool_repair_inert", "tool_proposal",
                                               inputs.turn_id,
                                               "the structural repair contract did not materially "
                                               "differ"));
  }
  Json basis = Json::object();
  basis["schemaVersion"] = 1;
  basis["stableFailureCode"] = first_code(rejected);
  basis["firstFailingFieldPath"] = first_path(rejected);
  basis["sampleContractDigest"] = call.digests.contract_digest;
  basis["repairContractDigest"] = repair_digests.contract_digest;
  basis["sampleSchemaDigest"] = call.digests.schema_digest;
  basis["repairSchemaDigest"] = repair_digests.schema_digest;
  basis["sampleTaskDigest"] = foundation::sha256_hex(call.instructions);
  basis["repairTaskDigest"] = foundation::sha256_hex(round->instructions);
  basis["candidateDigest"] = foundation::sha256_hex(reply_text);
  basis["materialChangeCategory"] = round->material_change;
  ActivityLogger::record_best_effort(inputs.logger, ActivityLogLevel::debug, "turns.runtime",
                                     "turn.tool_proposal_repair_basis", basis);

  auto repaired = inputs.model.complete_tool_proposal_attempt(
      turn_attempt(inputs, call.attempt_label + "_schema_reauthor_1", round->contract_text,
                   round->instructions, round->phase, call.output_token_limit));
  if (!repaired) return std::unexpected(std::move(repaired.error()));
  harness(inputs, TaggedToolPathStageV1::conditional_repair, "attempted", 1);
  {
    auto receipts =
        lock_slot(inputs.slots.model_receipts, "model receipt set is available", inputs.turn_id);
    if (!receipts) return std::unexpected(std::move(receipts.error()));
    (*receipts)->push_back(std::move(repaired->receipt));
  }
  if (answers::tool_proposal_repair_is_duplicate(reply_text, repaired->text)) {
    ActivityLogger::record_best_effort(
        inputs.logger, ActivityLogLevel::warn, "turns.runtime",
        "turn.tool_proposal_duplicate_repair_suppressed",
        Json{{"turnId", inputs.turn_id},
             {"modelStep", call.step},
             {"candidateDigest", foundation::sha256_hex(reply_text)},
             {"disposition", "duplicate_repair_suppressed"}});
    return std::unexpected(
        ChatTurnError::make("turn_tool_repair_duplicate_suppressed", "tool_proposal",
                            inputs.turn_id,
                            "the one permitted structural repair repeated the rejected candidate")
            .with_completed_effects(inputs.slots.collections.completed_effects()));
  }

  auto second = parse_reply(inputs, call, round->parse_stage, "reauthorization", repair_digests,
                            [&] {
                              return round->frozen_plan
                                         ? call.parse_query_coverage_repair(repaired->text,
                                                                            *round->frozen_plan)
                                         : call.parse_proposals(repaired->text);
                            });
  if (!second) return std::unexpected(std::move(second.error()));
  auto second_reconstruction = second->schema_projection_reconstruction;
  auto second_verdict = validate(std::move(*second));
  if (auto* valid = std::get_if<ValidInvocation>(&second_verdict)) {
    harness(inputs, TaggedToolPathStageV1::conditional_repair, "passed", 1);
    return bind_validated_envelope(inputs, call.step, std::move(valid->invocation),
                                   "reauthorization", std::move(repaired->text),
                                   std::move(second_reconstruction));
  }
  if (second_reconstruction) {
    record_reconstruction(inputs, call.step, "reauthorization", *second_reconstruction);
  }
  if (auto* fatal = std::get_if<FatalInvocation>(&second_verdict)) {
    return std::unexpected(answers::tool_proposal_error(fatal->error, inputs.turn_id));
  }
  const auto& still = std::get<RepairableInvocation>(second_verdict);
  harness(inputs, TaggedToolPathStageV1::conditional_repair, "failed", 1, first_code(still));
  record_rejection(inputs, call, round->parse_stage, "reauthorization", still, repaired->text,
                   repair_digests);
  return std::unexpected(answers::tool_proposal_error_after_repair(still.error, inputs.turn_id));
}

}  // namespace vask::turns::pipeline
