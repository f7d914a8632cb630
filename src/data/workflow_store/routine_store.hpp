// Routines: one compiled workflow version run again and again on a schedule. A routine row holds
// its definition and run state; each due slot a claim takes becomes one occurrence row under a
// lease token that every later step names, so a slot never runs twice and an owner whose lease ran
// out stops the routine for the user to reconcile instead of running beside a new owner.
//
// Leases are wall-clock: a lease counts as live only while now < expiry <= now + 300,000 ms (the
// longest lease); a later expiry can only come from a clock set back and counts as expired.
// Every write holds the store's write lock and writes updated_at_ms as the later of now and the
// row's creation. Reads take no lock.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"
#include "data/workflow_store/routine_rules.hpp"
#include "data/workflow_store/workflow_store.hpp"
#include "workflow/contracts/compiled_workflow_graph.hpp"
#include "workflow/contracts/run_records.hpp"
#include "workflow/routines/routine_records.hpp"

namespace vask::data::store::workflow_store {

inline constexpr std::int64_t kShortestRoutineLeaseMs = 1'000;
inline constexpr std::int64_t kLongestRoutineLeaseMs = 300'000;

// What a claim hands to its caller, who owns the occurrence until it is finished.
struct ClaimedRoutineOccurrence {
  workflow::contracts::RoutineRecord routine;  // as read at claim time
  std::string occurrence_key;
  std::string lease_token;
  std::int64_t scheduled_for_ms = 0;
  std::int64_t lease_expires_at_ms = 0;
};

// The texts a routine row stores for its definition, compared byte for byte when a routine is
// created again.
struct EncodedRoutine {
  std::string schedule;
  std::string connection_ids;
  std::string destination_ids;
  std::optional<std::string> watchdog;
  std::string snapshot;
  std::string envelope;

  friend bool operator==(const EncodedRoutine&, const EncodedRoutine&) = default;
};

// The stored texts of a routine, each read back by its reader; else "data_storage_failed".
std::expected<EncodedRoutine, NativeDataError> encode_routine(
    const CreateRoutineSpec& spec, const RoutineExecutionContext& context);

// Inserts a routine row with its run state. A failed insert is map_constraint("workflow_routine",
// ...) when `map_constraints`, else "data_storage_failed". Requires: the write lock is held.
std::expected<void, NativeDataError> insert_routine_row(Connection& connection,
                                                        const CreateRoutineSpec& spec,
                                                        const EncodedRoutine& encoded, bool active,
                                                        std::int64_t next_run_at_ms,
                                                        std::int64_t now_ms, bool map_constraints);

// "occurrence_" and 32 hex digits of SHA-256("<routine id>:<slot>").
std::string routine_occurrence_key(std::string_view routine_id, std::int64_t scheduled_for_ms);

// Creates the routine, active and due at its first run, or returns the stored one when the id
// already holds exactly this definition. Errors: validate_routine's, first_run's,
// "workflow_routine_conflict" (another definition), "data_storage_failed" (also a version without
// a stored graph), "workflow_postcondition_failed".
std::expected<workflow::contracts::RoutineRecord, NativeDataError> create_workflow_routine(
    const WorkflowStore& store, const CreateRoutineSpec& spec,
    const RoutineExecutionContext& context);

// Every routine, most recently changed first, ties by id. A row that does not map fails the list.
std::expected<std::vector<workflow::contracts::RoutineRecord>, NativeDataError>
list_workflow_routines(const WorkflowStore& store);

// The routine `routine_id`, or none.
std::expected<std::optional<workflow::contracts::RoutineRecord>, NativeDataError>
load_workflow_routine(const WorkflowStore& store, std::string_view routine_id);

// Switches a routine on (needs a next run; clears the pause reason, keeps a held lease) or off
// (needs no lease). Errors: "workflow_field_invalid", "workflow_routine_state_conflict",
// "data_not_found" ("workflow_routine").
std::expected<workflow::contracts::RoutineRecord, NativeDataError> set_workflow_routine_active(
    const WorkflowStore& store, std::string_view routine_id, bool active);

// Claims the due slot of an active routine at `now_ms` under a lease of `lease_ms`. Nothing when
// it is not due, holds a live lease, or is late under skip (then moved to its next slot). A lease
// that is no longer live is recovered instead (as recover_expired_routine_leases), and nothing is
// claimed. Errors: "workflow_lease_invalid" (lease outside 1,000-300,000 ms, before anything is
// read), "data_not_found" ("workflow_routine"), "workflow_occurrence_ambiguous" (the slot's
// occurrence exists: the routine is paused and that pause committed).
std::expected<std::optional<ClaimedRoutineOccurrence>, NativeDataError> claim_due_routine(
    const WorkflowStore& store, std::string_view routine_id, std::int64_t now_ms,
    std::int64_t lease_ms);

// The turn context of the routine's occurrences. No routine: "data_storage_failed"; a column that
// does not read back: "data_corrupt" ("workflow_routine", "snapshot" or "envelope").
std::expected<RoutineExecutionContext, NativeDataError> load_routine_execution_context(
    const WorkflowStore& store, std::string_view routine_id);

// Creates the run of a claimed occurrence from the saved graph rebound to the occurrence's turn,
// its run key the occurrence key (a repeat returns it replayed). Errors: "data_not_found"
// ("workflow_graph"), validate_occurrence_rebind's, "workflow_lease_conflict" (the occurrence is
// no longer claimed under this lease), create_materialized_workflow_instance's.
std::expected<workflow::contracts::WorkflowInstanceRecord, NativeDataError>
create_routine_workflow_instance(const WorkflowStore& store,
                                 const workflow::contracts::CompiledWorkflowGraph& graph,
                                 const ClaimedRoutineOccurrence& claim);

// Marks the claimed occurrence running with its run; "workflow_lease_conflict" otherwise.
std::expected<void, NativeDataError> bind_routine_occurrence_instance(
    const WorkflowStore& store, std::string_view occurrence_key, std::string_view lease_token,
    std::string_view instance_id);

// Ends the occurrence with the run's status and moves the routine on: after a completed run to
// its next slot (a once routine stops), otherwise inactive with the reason of the outcome.
// "workflow_lease_conflict" when the occurrence is not claimed or running under this lease.
std::expected<void, NativeDataError> finish_routine_occurrence(
    const WorkflowStore& store, const ClaimedRoutineOccurrence& claim,
    workflow::contracts::WorkflowInstanceStatus status, std::int64_t now_ms);

// Ends every lease that is no longer live at `now_ms`: its open occurrences become
// recovery_required and its routine inactive with "routine_lease_expired_requires_reconciliation"
// (the next run kept). Returns the number of routines recovered.
std::expected<std::uint64_t, NativeDataError> recover_expired_routine_leases(
    const WorkflowStore& store, std::int64_t now_ms);

}  // namespace vask::data::store::workflow_store
