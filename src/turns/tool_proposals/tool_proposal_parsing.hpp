// Turns the text a content model wrote for one turn into a validated proposal envelope: at most
// sixteen calls, each naming a capability the turn accepted, with schema-checked arguments, file
// paths bound to the user's own words and local MCP calls matching the trusted catalog. Never
// throws and never quotes model text in its errors.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"
#include "turns/tool_proposals/tool_proposal_parse_attempt.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::size_t kMaxProposalsPerEnvelope = 16;

// The whole attempt: the candidate normaliser's failure unchanged; else the decoded envelope
// (InvalidOutput for a decode failure, a schemaVersion other than 1, another turn's id, or not 1
// to 16 proposals), accepted capabilities (CapabilityNotAccepted; "google.gmail.read_thread" is
// left to the orchestrator), argument normalisation, and per proposal: distinct ids and object
// arguments (InvalidArguments), a registered capability (CapabilityUnavailable), schema
// validation, "files.read" paths the user typed (InvalidArgumentsAt "/arguments/exactPath" or
// "/arguments/relativePath", "file_path_not_bound_to_request") and local MCP calls matching the
// catalog. The transport envelope receipt travels with every result after normalisation.
ToolProposalParseAttemptV2 parse_tool_proposals_internal_attempt_with_diagnostic_ref(
    std::string_view model_text, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest,
    const std::optional<foundation::Json>& trusted_local_mcp_catalog, bool query_coverage_repair,
    std::optional<std::string_view> structured_output_source, const foundation::Clock& clock,
    const DeliverableArgumentModels& models);

// The outcome alone, with the repair flag clear and no structured-output source.
ToolProposalResult<CapabilityToolProposalEnvelope>
parse_tool_proposals_with_trusted_local_mcp_catalog(
    std::string_view model_text, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest,
    const std::optional<foundation::Json>& trusted_local_mcp_catalog,
    const foundation::Clock& clock, const DeliverableArgumentModels& models);

}  // namespace vask::turns::tool_proposals
