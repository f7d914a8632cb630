// The evidence check of a completed workflow run: every step verified, its stored receipt intact,
// successful and bound to the step's stored effect. Only reads; takes no lock.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"
#include "data/workflow_store/workflow_store.hpp"

namespace vask::data::store::workflow_store {

struct WorkflowEvidence {
  std::uint32_t receipt_count = 0;  // the number of step runs
  // SHA-256 (lower-case hex) of every step's receipt digest followed by one NUL, in step order.
  std::string evidence_digest;
};

// Checks the step runs of `instance_id` in ordinal order, stopping at the first failure:
// "activity_evidence_missing" (no steps; a step without effect digest, receipt or receipt
// digest), "activity_evidence_invalid" (not verified or receipt digest differs; a receipt that did
// not succeed or is bound to another effect), "activity_postcondition_evidence_invalid" (a receipt
// bound under an expectation digest whose semantic evidence does not hold), "data_corrupt"
// ("workflow_step", "receipt"), "data_storage_failed".
// A receipt is bound to the step when its effectDigest is the stored effect's semantic binding
// digest under the receipt's expectation digest, or, without one, the stored effect digest.
std::expected<WorkflowEvidence, NativeDataError> validated_workflow_evidence(
    const WorkflowStore& store, std::string_view instance_id);

// validated_workflow_evidence on the caller's connection.
std::expected<WorkflowEvidence, NativeDataError> validated_workflow_evidence_with_connection(
    Connection& connection, std::string_view instance_id);

}  // namespace vask::data::store::workflow_store
