#include "execution/postconditions/scheduled_workflow_evidence.hpp"

#include <utility>

#include "execution/arguments/identity_text.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::postconditions {

PostconditionStatus ScheduledWorkflowPostconditionEvidence::validate() const {
  if (schema_version != 1 || verifier_id != kScheduledWorkflowVerifierId ||
      !arguments::is_lower_hex_digest(expected_digest) ||
      !arguments::is_lower_hex_digest(observed_digest) ||
      verified != (expected_digest == observed_digest)) {
    return std::unexpected("scheduled workflow postcondition evidence is invalid");
  }
  return {};
}

std::string canonical_json_bytes(const ScheduledWorkflowPersistedState& state) {
  return foundation::canonical_json_string(foundation::write_json_value(state));
}

PostconditionResult<ScheduledWorkflowPostconditionEvidence> verify_scheduled_workflow_state(
    const ScheduledWorkflowPersistedState& expected,
    const ScheduledWorkflowPersistedState& observed) {
  ScheduledWorkflowPostconditionEvidence evidence;
  evidence.verifier_id = std::string(kScheduledWorkflowVerifierId);
  evidence.expected_digest = foundation::sha256_hex(canonical_json_bytes(expected));
  evidence.observed_digest = foundation::sha256_hex(canonical_json_bytes(observed));
  evidence.verified = expected == observed;
  PostconditionStatus valid = evidence.validate();
  if (!valid) return std::unexpected(std::move(valid.error()));
  return evidence;
}

}  // namespace vask::execution::postconditions
