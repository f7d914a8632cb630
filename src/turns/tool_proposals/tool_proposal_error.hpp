// The single error of the tool proposal pipeline: why a model's proposal could not be extracted,
// decoded, validated or resolved. Each kind has a stable diagnostic code and an English sentence;
// neither ever quotes model text beyond a plain capability id or member path.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "execution/compilers/deliverable_requests/tool_resolution_diagnostic.hpp"

namespace vask::turns::tool_proposals {

// The kinds, in their fixed order.
enum class ToolProposalErrorKind : std::uint8_t {
  InvalidTransportSyntax,
  InvalidOutput,
  InvalidArguments,
  InvalidArgumentsAt,
  InvalidResearchPlan,
  InvalidResearchEnrichment,
  CapabilityNotAccepted,
  CapabilityUnavailable,
  ResolverUnavailable,
  NativeSelectionRequired,
  NativePathUnavailable,
  ResolutionFailed,
  DeliverableResolutionFailed,
  BrowserRequired,
  BrowserDomReferenceStale,
  BrowserDomObservationRequired,
  RemoteConnectionRequired,
  RemoteCapabilityMismatch,
  LocalMcpConnectionRequired,
  LocalMcpRegistryStale,
};

using execution::compilers::ToolResolutionDiagnosticV1;

// Build errors with the named constructors below. Which members a kind uses:
//   detail          InvalidTransportSyntax (its code), InvalidArgumentsAt (the reason code),
//                   InvalidResearchPlan (the stage, also its code), InvalidResearchEnrichment
//                   (the invariant, also its code); always a fixed text, never model text
//   field_path      InvalidArgumentsAt: a validation path such as $.sheets[0].rows
//   shape           InvalidResearchPlan: a shape summary, shown only in the debug rendering
//   capability_id   CapabilityNotAccepted, CapabilityUnavailable, ResolverUnavailable,
//                   NativeSelectionRequired
//   resolution      DeliverableResolutionFailed
struct ToolProposalError {
  ToolProposalErrorKind kind = ToolProposalErrorKind::InvalidOutput;
  std::string detail;
  std::string field_path;
  std::optional<std::string> shape;
  std::string capability_id;
  std::optional<ToolResolutionDiagnosticV1> resolution;

  friend bool operator==(const ToolProposalError&, const ToolProposalError&) = default;

  static ToolProposalError invalid_transport_syntax(std::string_view diagnostic);
  static ToolProposalError invalid_output();
  static ToolProposalError invalid_arguments();
  static ToolProposalError invalid_arguments_at(std::string field_path, std::string_view reason);
  static ToolProposalError invalid_research_plan(std::string_view stage,
                                                 std::optional<std::string> shape);
  static ToolProposalError invalid_research_enrichment(std::string_view invariant);
  static ToolProposalError capability_not_accepted(std::string capability_id);
  static ToolProposalError capability_unavailable(std::string capability_id);
  static ToolProposalError resolver_unavailable(std::string capability_id);
  static ToolProposalError native_selection_required(std::string capability_id);
  static ToolProposalError native_path_unavailable();
  static ToolProposalError resolution_failed();
  static ToolProposalError deliverable_resolution_failed(ToolResolutionDiagnosticV1 diagnostic);
  static ToolProposalError browser_required();
  static ToolProposalError browser_dom_reference_stale();
  static ToolProposalError browser_dom_observation_required();
  static ToolProposalError remote_connection_required();
  static ToolProposalError remote_capability_mismatch();
  static ToolProposalError local_mcp_connection_required();
  static ToolProposalError local_mcp_registry_stale();

  // The stable snake_case code: fixed per kind, or the text the kind carries (transport syntax,
  // research plan, research enrichment, deliverable resolution). Borrows from the error or from
  // static storage; never allocates.
  std::string_view diagnostic_code() const;

  // The English sentence shown inside the turn error, with no trailing full stop. A capability id
  // appears as itself only when it is plain (`is_plain_capability_id`), else as an opaque name.
  std::string sentence() const;

  // The kind's name and its payload by field name, for diagnostics only.
  std::string debug_rendering() const;
};

template <class T>
using ToolProposalResult = std::expected<T, ToolProposalError>;
using ToolProposalStatus = std::expected<void, ToolProposalError>;

// The name of `kind` as written in debug renderings, e.g. "InvalidArgumentsAt".
std::string_view tool_proposal_error_kind_name(ToolProposalErrorKind kind);

// Whether `capability_id` has 1 to 120 bytes, each a lower-case ASCII letter, a digit, "-", ".",
// ":" or "_".
bool is_plain_capability_id(std::string_view capability_id);

// `capability_id` itself when plain, else "opaque_capability_" followed by the first 16
// lower-case hexadecimal digits of the SHA-256 of its bytes.
std::string privacy_safe_capability_id(std::string_view capability_id);

}  // namespace vask::turns::tool_proposals
