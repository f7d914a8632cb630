#include "turns/answers/tool_proposal_turn_error.hpp"

namespace vask::turns::answers {
namespace {

using Kind = tool_proposals::ToolProposalErrorKind;

std::string_view turn_code(const tool_proposals::ToolProposalError& error) {
  switch (error.kind) {
    case Kind::InvalidArguments:
    case Kind::InvalidResearchPlan: return "turn_tool_arguments_invalid";
    case Kind::CapabilityNotAccepted: return "turn_tool_capability_not_accepted";
    case Kind::CapabilityUnavailable: return "turn_tool_capability_unavailable";
    case Kind::ResolverUnavailable: return "turn_tool_resolver_unavailable";
    case Kind::NativeSelectionRequired: return "turn_native_selection_required";
    case Kind::NativePathUnavailable: return "turn_native_authority_unavailable";
    case Kind::ResolutionFailed: return "turn_tool_resolution_failed";
    case Kind::DeliverableResolutionFailed: return error.diagnostic_code();
    case Kind::BrowserRequired: return "turn_browser_required";
    case Kind::BrowserDomReferenceStale: return "turn_browser_reference_stale";
    case Kind::BrowserDomObservationRequired: return "turn_browser_observation_required";
    case Kind::RemoteConnectionRequired: return "turn_remote_connection_required";
    case Kind::RemoteCapabilityMismatch: return "turn_remote_capability_mismatch";
    case Kind::LocalMcpConnectionRequired: return "turn_local_mcp_connection_required";
    case Kind::LocalMcpRegistryStale: return "turn_local_mcp_refresh_required";
    case Kind::InvalidTransportSyntax:
    case Kind::InvalidOutput:
    case Kind::InvalidArgumentsAt:
    case Kind::InvalidResearchEnrichment: break;
  }
  return "turn_tool_proposal_invalid";
}

}  // namespace

ChatTurnError tool_proposal_error(const tool_proposals::ToolProposalError& error,
                                  std::optional<std::string_view> turn_id) {
  return ChatTurnError::make(turn_code(error), "tool_proposal", turn_id, error.sentence());
}

}  // namespace vask::turns::answers
