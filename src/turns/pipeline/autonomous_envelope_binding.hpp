// The binding of a validated proposal envelope to what the turn knows natively before the loop
// runs it: the Office file name and structure the user asked for, and, for a source-backed Word
// document, the verified evidence it must cite. Only then is the reply's schema reconstruction
// committed and the batch handed to the loop.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/autonomous_loop.hpp"
#include "turns/pipeline/autonomous_step_context.hpp"
#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"

namespace vask::turns::pipeline {

// `ToolCalls` with `reply_text` and the envelope's proposals in order. `attempt_kind` is
// "initial" or "reauthorization". Errors (stage "tool_proposal" unless said):
// "turn_model_plan_structure_mismatch"; "document_evidence_authority_incomplete",
// "document_evidence_contract_invalid", "source_backed_document_evidence_authority_missing", each
// with a delivery receipt ("turn_delivery_receipt_invalid" at "persistence" when that cannot be
// built); the reconstruction commit's tool proposal error; "turn_tool_proposal_missing".
std::expected<ToolCalls, ChatTurnError> bind_validated_envelope(
    AutonomousTurnInputs& inputs, std::size_t step,
    tool_proposals::CapabilityToolProposalEnvelope envelope, std::string_view attempt_kind,
    std::string reply_text,
    std::optional<tool_proposals::SchemaProjectionReconstructionReceiptV2> reconstruction);

// The reconstruction receipt handed to the turn's collection and logged.
void record_reconstruction(AutonomousTurnInputs& inputs, std::size_t step,
                           std::string_view attempt_kind,
                           const tool_proposals::SchemaProjectionReconstructionReceiptV2& receipt);

}  // namespace vask::turns::pipeline
