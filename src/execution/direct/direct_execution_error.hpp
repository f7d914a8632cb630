// The one error of capability registration and execution: a kind per refusal, each rendering a
// fixed English text; kinds that carry a text (or a capability id, or the manifest's error) put
// it after their prefix.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/error.hpp"

namespace vask::execution::direct {

enum class DirectExecutionErrorKind {
  cancelled,
  capability_manifest,  // carries the manifest's error
  executor_binding_mismatch,
  verifier_binding_mismatch,
  invalid_postcondition_expectations,  // carries a text
  invalid_postcondition_evidence,      // carries a text
  invalid_effect,                      // carries a text
  invalid_resolved_arguments,          // carries a text
  resolved_capability_mismatch,
  resolved_operation_mismatch,
  resolved_argument_digest_mismatch,
  missing_runtime,  // carries the capability id
  journal,          // carries the journal error's text
  effect_in_flight,
  unknown_prior_outcome,
  reconciliation_required,
  reconciliation,  // carries a text
  idempotency_conflict,
  verified_replay,  // carries a text
  serialize,        // carries the writer's text
};

struct DirectExecutionError {
  DirectExecutionErrorKind kind = DirectExecutionErrorKind::cancelled;
  // The carried text or capability id; for capability_manifest the manifest error's message.
  std::string detail;
  // Only for capability_manifest: the manifest's own error.
  std::optional<foundation::Error> manifest_error;

  friend bool operator==(const DirectExecutionError&, const DirectExecutionError&) = default;

  // The display text, e.g. "capability x has no native runtime".
  std::string message() const;
  // The kind's name ("MissingRuntime"), followed by the carried value in parentheses if any.
  std::string debug() const;
  // The error as a coded value: code "direct_execution_" plus the kind's snake_case name.
  foundation::Error to_error() const;
};

template <class T>
using DirectResult = std::expected<T, DirectExecutionError>;
using DirectStatus = std::expected<void, DirectExecutionError>;

// The error of `kind` carrying `detail` (ignored by kinds that carry nothing).
DirectExecutionError direct_error(DirectExecutionErrorKind kind, std::string detail = {});

// direct_error wrapped for returning from a DirectResult or DirectStatus.
inline std::unexpected<DirectExecutionError> direct_failure(DirectExecutionErrorKind kind,
                                                            std::string detail = {}) {
  return std::unexpected(direct_error(kind, std::move(detail)));
}

// The capability_manifest error keeping the manifest's `error`.
DirectExecutionError manifest_failure(foundation::Error error);

}  // namespace vask::execution::direct
