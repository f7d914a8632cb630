// The first step of every parse attempt: finds the JSON in the model's answer and rewrites a closed
// list of near-miss shapes into the canonical envelope, each only where it has one reading.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"
#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/transport_envelope_normalization_receipt.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::size_t kMaxCandidateJsonBytes = 131072;

struct ToolProposalCandidateAttempt {
  ToolProposalResult<foundation::Json> outcome =
      std::unexpected(ToolProposalError::invalid_output());
  std::optional<SchemaProjectionReconstructionReceiptV2> schema_projection_reconstruction;
  std::optional<TransportEnvelopeNormalizationReceiptV1> transport_envelope_normalization;
};

// The candidate envelope of `model_text`, in order: extraction (no structure: InvalidOutput for a
// bare JSON scalar, else InvalidTransportSyntax "tool_proposal_invalid_transport_syntax"; over
// 131072 bytes, or an answer over 1 MiB: InvalidOutput; a member repeated anywhere inside a
// proposal's arguments: InvalidArguments, while a repeated envelope member takes its last value),
// an echoed contract `tools` list removed, the shape rewrites, the transport envelope completion
// (whose receipt travels with every later result), the single accepted capability rewrite and the
// repairs. A single Word export proposal carrying
// `sourceBackedDocument` is rebuilt onto the source-backed reconstruction schema, and its receipt
// opened (rejected with the attempt's error when a later step fails). `clock` dates the contract
// rebuilt for an echoed tool list.
ToolProposalCandidateAttempt normalize_tool_proposal_candidate_attempt(
    std::string_view model_text, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest,
    const std::optional<foundation::Json>& trusted_local_mcp_catalog,
    std::optional<std::string_view> structured_output_source, const foundation::Clock& clock,
    const DeliverableArgumentModels& models);

}  // namespace vask::turns::tool_proposals
