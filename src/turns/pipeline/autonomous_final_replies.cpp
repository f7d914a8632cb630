#include "turns/pipeline/autonomous_final_replies.hpp"

#include <string>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record_enum.hpp"
#include "turns/answers/autonomous_final_response.hpp"
#include "turns/answers/structure_repairs.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;
using launch::ActivityLogLevel;
using launch::ActivityLogger;

constexpr std::string_view kFinalResponseRepairInstructions =
    "Repair only the structure of the prior model-authored response. Preserve its substantive "
    "meaning and use the exact outputSchema. Do not execute or propose a tool, add evidence, add a "
    "source, or introduce a factual statement.";

void record(const AutonomousTurnInputs& inputs, std::string_view event, Json fields) {
  ActivityLogger::record_best_effort(inputs.logger, ActivityLogLevel::debug, "turns.runtime", event,
                                     fields);
}

ChatTurnError with_effects(ChatTurnError error, const AutonomousTurnInputs& inputs) {
  return std::move(error).with_completed_effects(inputs.slots.collections.completed_effects());
}

template <class T>
std::expected<void, ChatTurnError> put(Slot<T>& slot, std::string_view fault, T value,
                                       std::string_view turn_id) {
  auto guard = lock_slot(slot, fault, turn_id);
  if (!guard) return std::unexpected(std::move(guard.error()));
  **guard = std::move(value);
  return {};
}

std::expected<void, ChatTurnError> keep_model_receipt(AutonomousTurnInputs& inputs,
                                                      Json diagnostics) {
  auto receipts =
      lock_slot(inputs.slots.model_receipts, "model receipt set is available", inputs.turn_id);
  if (!receipts) return std::unexpected(std::move(receipts.error()));
  (*receipts)->push_back(std::move(diagnostics));
  return {};
}

std::expected<void, ChatTurnError> keep_evidence(
    AutonomousTurnInputs& inputs, std::optional<answers::ResponseShapeEvidenceV1> evidence) {
  return put(inputs.slots.response_shape_evidence, "response shape evidence is available",
             std::move(evidence), inputs.turn_id);
}

ChatTurnError repair_contract_invalid(std::string_view turn_id, std::string_view message) {
  return ChatTurnError::make("turn_tool_contract_invalid", "synthesis_repair", turn_id, message);
}

// The one structure-only repair call of an invalid answer; the repaired reply text.
std::expected<std::string, ChatTurnError> repair_final_response(AutonomousTurnInputs& inputs,
                                                                const AutonomousStepCall& call,
                                                                std::string_view diagnostic,
                                                                std::string_view rejected) {
  const CompletedEffectSetV1 effects = inputs.slots.collections.completed_effects();
  auto contract = foundation::read_json(call.contract_text);
  if (!contract) return std::unexpected(repair_contract_invalid(inputs.turn_id,
                                                                contract.error().message));
  auto repair = answers::require_final_response_structure_repair(std::move(*contract), diagnostic,
                                                                 rejected, effects);
  if (!repair) return std::unexpected(repair_contract_invalid(inputs.turn_id, repair.error()));
  auto reply = inputs.model.complete_tool_proposal_attempt(
      turn_attempt(inputs, call.attempt_label + "_final_response_repair",
                   foundation::write_compact_json(*repair), kFinalResponseRepairInstructions,
                   context_capacity::LocalInferencePhase::research_repair,
                   inputs.answer_output_tokens));
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (auto kept = keep_model_receipt(inputs, std::move(reply->receipt)); !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  return std::move(reply->text);
}

std::unexpected<ChatTurnError> research_evidence_unavailable(std::string_view turn_id) {
  return std::unexpected(ChatTurnError::make("turn_research_evidence_unavailable", "synthesis",
                                             turn_id, "research evidence is not available"));
}

}  // namespace

std::expected<std::optional<FinalResponse>, ChatTurnError> handle_autonomous_final_response_reply(
    AutonomousTurnInputs& inputs, const AutonomousStepCall& call, std::string_view reply) {
  const std::string turn_digest = foundation::sha256_hex(inputs.turn_id);
  auto parsed = answers::parse_autonomous_final_response(reply);
  if (parsed) {
    if (auto kept = keep_evidence(inputs, parsed->response_shape_evidence); !kept) {
      return std::unexpected(std::move(kept.error()));
    }
    record(inputs, "turn.autonomous_final_response.validated",
           Json{{"turnDigest", turn_digest},
                {"evidenceDisposition", foundation::enum_text(parsed->evidence_disposition)}});
    return FinalResponse{std::move(parsed->final_response)};
  }
  if (!call.final_response_only) return std::optional<FinalResponse>();

  const std::string diagnostic(parsed.error());
  record(inputs, "turn.autonomous_final_response.rejected",
         Json{{"turnDigest", turn_digest},
              {"diagnostic", diagnostic},
              {"contractDigest", call.digests.contract_digest},
              {"schemaDigest", call.digests.schema_digest}});
  auto repaired = repair_final_response(inputs, call, diagnostic, reply);
  if (!repaired) return std::unexpected(std::move(repaired.error()));
  auto reparsed = answers::parse_autonomous_final_response(*repaired);
  if (!reparsed) {
    return std::unexpected(with_effects(
        ChatTurnError::make("turn_autonomous_final_response_invalid_after_repair",
                            "synthesis_repair", inputs.turn_id, reparsed.error()),
        inputs));
  }
  if (auto kept = keep_evidence(inputs, reparsed->response_shape_evidence); !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  return FinalResponse{std::move(reparsed->final_response)};
}

std::expected<AutonomousStepOutcome, ChatTurnError> handle_compact_selection_reply(
    AutonomousTurnInputs& inputs, const AutonomousStepCall&, std::string_view reply,
    const foundation::Json& authority) {
  if (inputs.research_evidence == nullptr) return research_evidence_unavailable(inputs.turn_id);
  const std::string turn_digest = foundation::sha256_hex(inputs.turn_id);
  bool refinement_used = false;
  {
    auto flag = lock_slot(inputs.slots.compact_search_refinement_used,
                          "compact search refinement state is available", inputs.turn_id);
    if (!flag) return std::unexpected(std::move(flag.error()));
    refinement_used = **flag;
  }
  auto verdict = inputs.research_evidence->parse_and_validate_compact_selection_response(
      reply, authority, !refinement_used);

  if (auto* rejection = std::get_if<CompactSelectionRejection>(&verdict)) {
    record(inputs, "turn.compact_selection_response.rejected",
           Json{{"diagnostic", rejection->diagnostic}, {"turnDigest", turn_digest}});
    return std::unexpected(with_effects(
        ChatTurnError::make("turn_compact_selection_response_invalid", "synthesis",
                            inputs.turn_id, rejection->diagnostic),
        inputs));
  }
  if (auto* refinement = std::get_if<CompactSearchRefinement>(&verdict)) {
    {
      auto flag = lock_slot(inputs.slots.compact_search_refinement_used,
                            "compact search refinement state is available", inputs.turn_id);
      if (!flag) return std::unexpected(std::move(flag.error()));
      if (**flag) {
        return std::unexpected(ChatTurnError::make(
            "turn_compact_search_refinement_exhausted", "synthesis", inputs.turn_id,
            "the model requested more than one bounded search refinement"));
      }
      **flag = true;
    }
    record(inputs, "turn.compact_search_refinement.accepted",
           Json{{"turnDigest", turn_digest},
                {"queryDigest", foundation::sha256_hex(refinement->query)}});
    ToolCalls calls{std::string(reply), {}};
    calls.proposals.push_back({"web.public.retrieve", Json{{"query", refinement->query}}});
    return calls;
  }

  auto& answer = std::get<CompactSelectionAnswer>(verdict);
  if (auto kept = put(inputs.slots.response_shape_text, "response shape text is available",
                      std::optional<std::string>(answer.text), inputs.turn_id);
      !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  auto rendered = inputs.research_evidence->render_compact_selection_response(answer);
  if (!rendered) {
    return std::unexpected(with_effects(
        ChatTurnError::make("turn_compact_selection_presentation_invalid", "synthesis",
                            inputs.turn_id, rendered.error()),
        inputs));
  }
  if (auto kept = keep_evidence(inputs, std::move(answer.evidence)); !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  if (auto kept = put(inputs.slots.accepted_presented_selection,
                      "accepted presented selection is available",
                      std::optional(std::move(answer.presented_selection)), inputs.turn_id);
      !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  return FinalResponse{std::move(*rendered)};
}

std::expected<FinalResponse, ChatTurnError> handle_research_synthesis_reply(
    AutonomousTurnInputs& inputs, const AutonomousStepCall& call, std::string_view reply,
    const foundation::Json& mapping, const foundation::Json& context) {
  if (inputs.research_evidence == nullptr) return research_evidence_unavailable(inputs.turn_id);
  auto& validator = *inputs.research_evidence;
  auto answer = validator.parse_and_validate_research_semantic_response(reply, mapping, context);
  if (!answer) {
    auto repaired = repair_final_response(inputs, call, answer.error(), reply);
    if (!repaired) return std::unexpected(std::move(repaired.error()));
    answer = validator.parse_and_validate_research_semantic_response(*repaired, mapping, context);
    if (!answer) {
      return std::unexpected(with_effects(
          ChatTurnError::make("turn_research_semantic_evidence_invalid", "synthesis",
                              inputs.turn_id, answer.error()),
          inputs));
    }
  }
  if (auto kept = put(inputs.slots.accepted_presented_selection,
                      "accepted presented selection is available",
                      std::move(answer->presented_selection), inputs.turn_id);
      !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  if (auto kept = keep_evidence(inputs, std::move(answer->evidence)); !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  return FinalResponse{std::move(answer->text)};
}

}  // namespace vask::turns::pipeline
