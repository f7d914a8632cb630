#include "execution/direct/direct_execution_error.hpp"

#include <array>
#include <cstddef>

namespace vask::execution::direct {
namespace {

struct KindText {
  const char* name;     // the variant's name, for debug()
  const char* code;     // snake_case, for to_error()
  const char* message;  // the fixed text, or the prefix of a carried text
  bool carries;
};

constexpr std::array<KindText, 20> kKindTexts{{
    {"Cancelled", "cancelled", "the owning autonomous turn was cancelled before native dispatch",
     false},
    {"CapabilityManifest", "capability_manifest", "capability manifest is invalid: ", true},
    {"ExecutorBindingMismatch", "executor_binding_mismatch",
     "executor does not match the capability descriptor", false},
    {"VerifierBindingMismatch", "verifier_binding_mismatch",
     "postcondition verifier does not match the capability descriptor", false},
    {"InvalidPostconditionExpectations", "invalid_postcondition_expectations",
     "semantic postcondition expectations are invalid: ", true},
    {"InvalidPostconditionEvidence", "invalid_postcondition_evidence",
     "semantic postcondition evidence is invalid: ", true},
    {"InvalidEffect", "invalid_effect", "effect descriptor is invalid: ", true},
    {"InvalidResolvedArguments", "invalid_resolved_arguments",
     "resolved execution arguments are invalid: ", true},
    {"ResolvedCapabilityMismatch", "resolved_capability_mismatch",
     "resolved arguments are bound to a different capability", false},
    {"ResolvedOperationMismatch", "resolved_operation_mismatch",
     "resolved arguments are bound to a different operation", false},
    {"ResolvedArgumentDigestMismatch", "resolved_argument_digest_mismatch",
     "resolved arguments do not match the effect argument digest", false},
    {"MissingRuntime", "missing_runtime", "capability ", true},
    {"Journal", "journal", "effect journal failed: ", true},
    {"EffectInFlight", "effect_in_flight", "an identical effect is already in flight", false},
    {"UnknownPriorOutcome", "unknown_prior_outcome",
     "the prior effect outcome is unknown; reconcile before retry", false},
    {"ReconciliationRequired", "reconciliation_required",
     "the prior effect outcome remains ambiguous after reconciliation", false},
    {"Reconciliation", "reconciliation", "native reconciliation failed: ", true},
    {"IdempotencyConflict", "idempotency_conflict",
     "the idempotency key is already bound to a different effect", false},
    {"VerifiedReplay", "verified_replay",
     "a verified effect could not reconstruct its native result: ", true},
    {"Serialize", "serialize", "receipt serialization failed: ", true},
}};

static_assert(kKindTexts.size() ==
              static_cast<std::size_t>(DirectExecutionErrorKind::serialize) + 1);

const KindText& text_of(DirectExecutionErrorKind kind) {
  return kKindTexts[static_cast<std::size_t>(kind)];
}

}  // namespace

std::string DirectExecutionError::message() const {
  const KindText& text = text_of(kind);
  std::string out = text.message;
  if (kind == DirectExecutionErrorKind::missing_runtime) {
    out += detail;
    out += " has no native runtime";
  } else if (text.carries) {
    out += detail;
  }
  return out;
}

std::string DirectExecutionError::debug() const {
  const KindText& text = text_of(kind);
  std::string out = text.name;
  if (text.carries) {
    out += "(";
    out += detail;
    out += ")";
  }
  return out;
}

foundation::Error DirectExecutionError::to_error() const {
  return foundation::Error{std::string("direct_execution_") + text_of(kind).code, message()};
}

DirectExecutionError direct_error(DirectExecutionErrorKind kind, std::string detail) {
  if (!text_of(kind).carries) detail.clear();
  return DirectExecutionError{kind, std::move(detail), std::nullopt};
}

DirectExecutionError manifest_failure(foundation::Error error) {
  std::string detail = error.message;
  return DirectExecutionError{DirectExecutionErrorKind::capability_manifest, std::move(detail),
                              std::move(error)};
}

}  // namespace vask::execution::direct
