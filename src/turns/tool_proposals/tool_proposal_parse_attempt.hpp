// The result of one parse attempt: the validated batch or why it was refused, with the receipts
// of what the candidate normaliser had to reconstruct or unwrap.
#pragma once

#include <optional>

#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"
#include "turns/tool_proposals/transport_envelope_normalization_receipt.hpp"

namespace vask::turns::tool_proposals {

struct ToolProposalParseAttemptV2 {
  ToolProposalResult<CapabilityToolProposalEnvelope> outcome =
      std::unexpected(ToolProposalError::invalid_output());
  // Present when the source-backed schema projection reconstruction ran.
  std::optional<SchemaProjectionReconstructionReceiptV2> schema_projection_reconstruction;
  // Present when an executor-owned transport envelope was completed or unwrapped.
  std::optional<TransportEnvelopeNormalizationReceiptV1> transport_envelope_normalization;
};

}  // namespace vask::turns::tool_proposals
