// The user-visible account of what native code reshaped in a model's tool arguments: structural
// reductions derived from the turn's reconstruction receipts.
#pragma once

#include <span>
#include <vector>

#include "execution/receipts/native_receipt.hpp"
#include "turns/delivery_contract.hpp"
#include "turns/structural_reduction.hpp"
#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"
#include "turns/turn_evidence.hpp"

namespace vask::turns::answers {

// Per receipt whose effect became eligible, in order: a "repositioned" reduction (the moves'
// destination paths) and then an "omitted" one (the omitted paths), each left out when it has no
// path. Each is named by SHA-256 of (receipt digest NUL kind); a name already listed is not
// listed again, so a repeated receipt counts once.
std::vector<StructuralReductionV1> structural_reductions_from_receipts(
    std::span<const tool_proposals::SchemaProjectionReconstructionReceiptV2> receipts);

// Checks stored reductions against the reconstruction receipts persisted in the content-model
// receipt (under "structuralNormalizationReceipts", at the top or along "finalResponse",
// "toolProposal" and "priorPlanning"): each reduction valid, the receipts well formed, the
// reductions derived from them equal to the stored ones, and each reduction bound to a verified
// native effect of its capability. Errors: one English message.
ContractCheck validate_structural_reductions_for_replay(
    const std::vector<StructuralReductionV1>& reductions,
    const std::optional<ContentModelReceipt>& content_model_receipt,
    const std::vector<execution::receipts::NativeReceipt>& native_receipts);

}  // namespace vask::turns::answers
