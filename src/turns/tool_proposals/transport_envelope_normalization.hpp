// Supplies the executor-owned members of a proposal envelope (`schemaVersion` 1 and the turn's own
// `turnId`) when the model left them out, and rebuilds a flat call (a capability id with its
// argument members beside it) into an envelope when the capability's argument schema accounts for
// every member. Each change is recorded in a receipt.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/transport_envelope_normalization_receipt.hpp"

namespace vask::turns::tool_proposals {

// The receipt when `candidate` changed, nothing when it did not. `input_digest` is the digest of
// the candidate as first parsed. Errors: CapabilityNotAccepted for a flat call naming no accepted
// capability or several; CapabilityUnavailable for one the manifest lacks; the schema builders'
// errors (ResolverUnavailable while the source-backed Word schema is not supplied).
ToolProposalResult<std::optional<TransportEnvelopeNormalizationReceiptV1>>
normalize_executor_owned_transport_envelope(foundation::Json& candidate,
                                            const routing::TurnExecutionContext& context,
                                            const routing::CapabilityManifest& manifest,
                                            std::string_view input_digest,
                                            const DeliverableArgumentModels& models);

}  // namespace vask::turns::tool_proposals
