// What the workflow store expects a saved scheduled workflow to look like, as it reads one back,
// and the evidence that the two agree: the SHA-256 of each state's canonical JSON and whether the
// states are equal field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "execution/postconditions/postcondition_result.hpp"
#include "foundation/record.hpp"
#include "workflow/routines/routine_records.hpp"

namespace vask::execution::postconditions {

inline constexpr std::string_view kScheduledWorkflowVerifierId =
    "workflows.scheduled.create.postcondition.v1";

struct ScheduledWorkflowPersistedState {
  std::string workflow_id;
  std::uint32_t workflow_version = 1;
  std::string graph_digest;
  std::string definition_digest;
  std::string context_digest;
  std::string schedule_id;
  std::string routine_id;
  std::string source_expression;
  std::string normalized_expression;
  std::string timezone;
  bool active = false;
  std::optional<std::int64_t> next_run_at_ms;
  std::optional<workflow::contracts::WatchdogCondition> watchdog_condition;
  std::string operation_digest;

  // Field by field; thresholds compare as doubles.
  friend bool operator==(const ScheduledWorkflowPersistedState&,
                         const ScheduledWorkflowPersistedState&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ScheduledWorkflowPersistedState;
    return open_record(
        "ScheduledWorkflowPersistedState", required(&T::workflow_id, "workflowId"),
        required(&T::workflow_version, "workflowVersion"),
        required(&T::graph_digest, "graphDigest"),
        required(&T::definition_digest, "definitionDigest"),
        required(&T::context_digest, "contextDigest"), required(&T::schedule_id, "scheduleId"),
        required(&T::routine_id, "routineId"),
        required(&T::source_expression, "sourceExpression"),
        required(&T::normalized_expression, "normalizedExpression"),
        required(&T::timezone, "timezone"), required(&T::active, "active"),
        optional(&T::next_run_at_ms, "nextRunAtMs"),
        optional(&T::watchdog_condition, "watchdogCondition"),
        required(&T::operation_digest, "operationDigest"));
  }
};

struct ScheduledWorkflowPostconditionEvidence {
  std::uint16_t schema_version = 1;
  std::string verifier_id;
  std::string expected_digest;
  std::string observed_digest;
  bool verified = false;

  // Success when the version is 1, the verifier id is kScheduledWorkflowVerifierId, both digests
  // are lower-case hex SHA-256 and `verified` equals the equality of the two digest texts; else
  // "scheduled workflow postcondition evidence is invalid".
  PostconditionStatus validate() const;

  friend bool operator==(const ScheduledWorkflowPostconditionEvidence&,
                         const ScheduledWorkflowPostconditionEvidence&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ScheduledWorkflowPostconditionEvidence;
    return closed_record("ScheduledWorkflowPostconditionEvidence",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::verifier_id, "verifierId"),
                         required(&T::expected_digest, "expectedDigest"),
                         required(&T::observed_digest, "observedDigest"),
                         required(&T::verified, "verified"));
  }
};

// The canonical JSON text of a state (keys sorted at every depth, compact).
std::string canonical_json_bytes(const ScheduledWorkflowPersistedState& state);

// Evidence over `expected` and `observed`: their canonical digests and whether they are equal
// field by field. A pair equal by fields but not by bytes (or the reverse) is refused:
// "scheduled workflow postcondition evidence is invalid".
PostconditionResult<ScheduledWorkflowPostconditionEvidence> verify_scheduled_workflow_state(
    const ScheduledWorkflowPersistedState& expected,
    const ScheduledWorkflowPersistedState& observed);

}  // namespace vask::execution::postconditions
