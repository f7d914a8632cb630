#include "turns/tool_proposals/tool_proposal_error.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "foundation/debug_text.hpp"
#include "foundation/digest.hpp"

namespace vask::turns::tool_proposals {
namespace {

using enum ToolProposalErrorKind;

constexpr std::size_t kMaxPlainCapabilityIdBytes = 120;
constexpr std::size_t kOpaqueDigestDigits = 16;

struct KindText {
  std::string_view name;
  std::string_view code;  // empty where the error carries its own code
};

constexpr std::array<KindText, 20> kKindTexts{{
    {"InvalidTransportSyntax", ""},
    {"InvalidOutput", "invalid_output"},
    {"InvalidArguments", "invalid_arguments"},
    {"InvalidArgumentsAt", "invalid_arguments"},
    {"InvalidResearchPlan", ""},
    {"InvalidResearchEnrichment", ""},
    {"CapabilityNotAccepted", "capability_not_accepted"},
    {"CapabilityUnavailable", "capability_unavailable"},
    {"ResolverUnavailable", "resolver_unavailable"},
    {"NativeSelectionRequired", "native_selection_required"},
    {"NativePathUnavailable", "native_path_unavailable"},
    {"ResolutionFailed", "resolution_failed"},
    {"DeliverableResolutionFailed", ""},
    {"BrowserRequired", "browser_required"},
    {"BrowserDomReferenceStale", "browser_reference_stale"},
    {"BrowserDomObservationRequired", "browser_observation_required"},
    {"RemoteConnectionRequired", "remote_connection_required"},
    {"RemoteCapabilityMismatch", "remote_capability_mismatch"},
    {"LocalMcpConnectionRequired", "local_mcp_connection_required"},
    {"LocalMcpRegistryStale", "local_mcp_registry_stale"},
}};

const KindText& kind_text(ToolProposalErrorKind kind) {
  return kKindTexts[static_cast<std::size_t>(kind)];
}

ToolProposalError of_kind(ToolProposalErrorKind kind) {
  ToolProposalError error;
  error.kind = kind;
  return error;
}

ToolProposalError with_capability(ToolProposalErrorKind kind, std::string capability_id) {
  ToolProposalError error = of_kind(kind);
  error.capability_id = std::move(capability_id);
  return error;
}

ToolProposalError with_detail(ToolProposalErrorKind kind, std::string_view detail) {
  ToolProposalError error = of_kind(kind);
  error.detail = std::string(detail);
  return error;
}

// `text` in double quotes, with quotation marks and reverse solidi escaped.
bool is_plain_capability_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' ||
         c == '_';
}

}  // namespace

ToolProposalError ToolProposalError::invalid_transport_syntax(std::string_view diagnostic) {
  return with_detail(InvalidTransportSyntax, diagnostic);
}
ToolProposalError ToolProposalError::invalid_output() { return of_kind(InvalidOutput); }
ToolProposalError ToolProposalError::invalid_arguments() { return of_kind(InvalidArguments); }
ToolProposalError ToolProposalError::invalid_arguments_at(std::string field_path,
                                                          std::string_view reason) {
  ToolProposalError error = with_detail(InvalidArgumentsAt, reason);
  error.field_path = std::move(field_path);
  return error;
}
ToolProposalError ToolProposalError::invalid_research_plan(std::string_view stage,
                                                           std::optional<std::string> shape) {
  ToolProposalError error = with_detail(InvalidResearchPlan, stage);
  error.shape = std::move(shape);
  return error;
}
ToolProposalError ToolProposalError::invalid_research_enrichment(std::string_view invariant) {
  return with_detail(InvalidResearchEnrichment, invariant);
}
ToolProposalError ToolProposalError::capability_not_accepted(std::string capability_id) {
  return with_capability(CapabilityNotAccepted, std::move(capability_id));
}
ToolProposalError ToolProposalError::capability_unavailable(std::string capability_id) {
  return with_capability(CapabilityUnavailable, std::move(capability_id));
}
ToolProposalError ToolProposalError::resolver_unavailable(std::string capability_id) {
  return with_capability(ResolverUnavailable, std::move(capability_id));
}
ToolProposalError ToolProposalError::native_selection_required(std::string capability_id) {
  return with_capability(NativeSelectionRequired, std::move(capability_id));
}
ToolProposalError ToolProposalError::native_path_unavailable() {
  return of_kind(NativePathUnavailable);
}
ToolProposalError ToolProposalError::resolution_failed() { return of_kind(ResolutionFailed); }
ToolProposalError ToolProposalError::deliverable_resolution_failed(
    ToolResolutionDiagnosticV1 diagnostic) {
  ToolProposalError error = of_kind(DeliverableResolutionFailed);
  error.resolution = std::move(diagnostic);
  return error;
}
ToolProposalError ToolProposalError::browser_required() { return of_kind(BrowserRequired); }
ToolProposalError ToolProposalError::browser_dom_reference_stale() {
  return of_kind(BrowserDomReferenceStale);
}
ToolProposalError ToolProposalError::browser_dom_observation_required() {
  return of_kind(BrowserDomObservationRequired);
}
ToolProposalError ToolProposalError::remote_connection_required() {
  return of_kind(RemoteConnectionRequired);
}
ToolProposalError ToolProposalError::remote_capability_mismatch() {
  return of_kind(RemoteCapabilityMismatch);
}
ToolProposalError ToolProposalError::local_mcp_connection_required() {
  return of_kind(LocalMcpConnectionRequired);
}
ToolProposalError ToolProposalError::local_mcp_registry_stale() {
  return of_kind(LocalMcpRegistryStale);
}

std::string_view ToolProposalError::diagnostic_code() const {
  switch (kind) {
    case InvalidTransportSyntax:
    case InvalidResearchPlan:
    case InvalidResearchEnrichment:
      return detail;
    case DeliverableResolutionFailed:
      return resolution ? std::string_view(resolution->code) : std::string_view();
    default:
      return kind_text(kind).code;
  }
}

std::string ToolProposalError::sentence() const {
  switch (kind) {
    case InvalidTransportSyntax:
      return "the content-model tool proposal transport syntax is invalid";
    case InvalidOutput:
      return "the content-model tool proposal is invalid";
    case InvalidArguments:
      return "tool proposal arguments do not match the accepted schema";
    case InvalidArgumentsAt:
      return "tool proposal arguments do not match the accepted schema at " + field_path + ": " +
             detail;
    case InvalidResearchPlan:
      return "research plan arguments are invalid at " + detail;
    case InvalidResearchEnrichment:
      return "the content-model research enrichment is invalid";
    case CapabilityNotAccepted:
      return "tool proposal used capability " + privacy_safe_capability_id(capability_id) +
             " outside the accepted decision";
    case CapabilityUnavailable:
      return "accepted capability " + privacy_safe_capability_id(capability_id) +
             " is unavailable";
    case ResolverUnavailable:
      return "accepted capability " + privacy_safe_capability_id(capability_id) +
             " has no native resolver";
    case NativeSelectionRequired:
      return "accepted capability " + privacy_safe_capability_id(capability_id) +
             " requires a native user-selected source";
    case NativePathUnavailable:
      return "the trusted native capability workspace is unavailable";
    case ResolutionFailed:
      return "typed tool arguments could not be resolved natively";
    case DeliverableResolutionFailed:
      return "typed deliverable arguments could not be resolved natively: " +
             (resolution ? resolution->debug_rendering() : std::string());
    case BrowserRequired:
      return "the visible Browser must be open before DOM automation can run";
    case BrowserDomReferenceStale:
      return "the Browser element reference is stale; observe the current page again";
    case BrowserDomObservationRequired:
      return "a fresh native Browser observation is required before this action";
    case RemoteConnectionRequired:
      return "the accepted remote capability has no unambiguous trusted connection";
    case RemoteCapabilityMismatch:
      return "the trusted remote operation does not match the accepted capability";
    case LocalMcpConnectionRequired:
      return "the accepted local MCP capability has no unique trusted enabled server and catalog";
    case LocalMcpRegistryStale:
      return "the trusted local MCP executable or workspace binding changed; refresh the "
             "connection";
  }
  return {};
}

std::string ToolProposalError::debug_rendering() const {
  std::string name(tool_proposal_error_kind_name(kind));
  switch (kind) {
    case InvalidTransportSyntax:
      return name + " { diagnostic: " + foundation::debug_quoted(detail) + " }";
    case InvalidArgumentsAt:
      return name + " { field_path: " + foundation::debug_quoted(field_path) + ", reason: " + foundation::debug_quoted(detail) + " }";
    case InvalidResearchPlan:
      return name + " { stage: " + foundation::debug_quoted(detail) + ", shape: " + foundation::debug_optional(shape) + " }";
    case InvalidResearchEnrichment:
      return name + " { invariant: " + foundation::debug_quoted(detail) + " }";
    case CapabilityNotAccepted:
    case CapabilityUnavailable:
    case ResolverUnavailable:
    case NativeSelectionRequired:
      return name + "(" + foundation::debug_quoted(privacy_safe_capability_id(capability_id)) + ")";
    case DeliverableResolutionFailed:
      return name + "(" + (resolution ? resolution->debug_rendering() : std::string()) + ")";
    default:
      return name;
  }
}

std::string_view tool_proposal_error_kind_name(ToolProposalErrorKind kind) {
  return kind_text(kind).name;
}

bool is_plain_capability_id(std::string_view capability_id) {
  return !capability_id.empty() && capability_id.size() <= kMaxPlainCapabilityIdBytes &&
         std::ranges::all_of(capability_id, is_plain_capability_character);
}

std::string privacy_safe_capability_id(std::string_view capability_id) {
  if (is_plain_capability_id(capability_id)) return std::string(capability_id);
  return "opaque_capability_" + foundation::sha256_hex(capability_id).substr(0, kOpaqueDigestDigits);
}

}  // namespace vask::turns::tool_proposals
