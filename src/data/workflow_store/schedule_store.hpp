// Schedules: the user's face of a routine. A schedule binds one routine to the expression the user
// typed, its normalized form and kind, and keeps one run record per finished occurrence. A
// schedule lives as long as its routine: deleting the routine (only while no lease is held)
// removes the schedule, its runs and the routine's occurrences. Writes hold the store's write
// lock; reads take none.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/workflow_store/workflow_store.hpp"
#include "scheduling/schedule_records.hpp"
#include "workflow/routines/routine_records.hpp"

namespace vask::data::store::workflow_store {

inline constexpr std::int64_t kRecentScheduleRuns = 8;

// What a caller expects to find once a scheduled routine was created.
struct SchedulePersistenceExpectation {
  std::string schedule_id;
  std::string routine_id;
  std::string workflow_id;
  std::uint32_t workflow_version = 1;
  std::string normalized_expression;
  std::string timezone;
  std::optional<workflow::contracts::WatchdogCondition> watchdog_condition;
  bool active = false;
  std::optional<std::int64_t> next_run_at_ms;
};

// At most 256 bytes, not blank once trimmed, no control character; else
// "schedule_expression_invalid".
std::expected<void, NativeDataError> validate_expression(std::string_view expression);

// "schedule_" and up to 151 more ASCII letters, digits or "-.:_"; else "schedule_id_invalid".
std::expected<void, NativeDataError> validate_schedule_id(std::string_view schedule_id);

// The schedule with its eight latest runs, or none. Errors: "schedule_id_invalid",
// "data_storage_failed".
std::expected<std::optional<scheduling::contracts::ScheduleRecord>, NativeDataError> load_schedule(
    const WorkflowStore& store, std::string_view schedule_id);

// Every schedule with its latest runs: those with a next run first (earliest first), then the
// rest, ties by schedule id. A row that does not map fails the list.
std::expected<std::vector<scheduling::contracts::ScheduleRecord>, NativeDataError>
list_schedules(const WorkflowStore& store);

// The schedule's runs, newest completion first (ties by run id, descending), at most `limit`.
std::expected<std::vector<scheduling::contracts::ScheduleRunRecord>, NativeDataError>
list_schedule_runs(const WorkflowStore& store, std::string_view schedule_id, std::int64_t limit);

// The routine behind the schedule; "data_not_found" ("schedule") when there is none.
std::expected<std::string, NativeDataError> schedule_routine_id(const WorkflowStore& store,
                                                                std::string_view schedule_id);

// Deletes the schedule's routine and so the schedule, its runs and occurrences. "schedule_busy"
// while the routine holds a lease (or is already gone).
std::expected<void, NativeDataError> delete_schedule(const WorkflowStore& store,
                                                     std::string_view schedule_id);

// Records how the routine's latest finished occurrence of `instance_id` (or of no run) ended,
// once: a second record of it keeps the first. Returns the run as listed among the schedule's
// eight latest, or none when there is no such occurrence or schedule. Errors:
// "schedule_routine_invalid", "schedule_run_invalid" (a state outside the table's lists).
std::expected<std::optional<scheduling::contracts::ScheduleRunRecord>, NativeDataError>
record_schedule_run(const WorkflowStore& store, std::string_view routine_id,
                    std::optional<std::string_view> instance_id, std::string_view state,
                    std::string_view notification_state, std::int64_t completed_at_ms);

// Switches the schedule's routine on or off (set_workflow_routine_active), then touches the
// schedule and returns it reloaded.
std::expected<scheduling::contracts::ScheduleRecord, NativeDataError> set_schedule_active(
    const WorkflowStore& store, std::string_view schedule_id, bool active);

// Binds a schedule to an existing routine; the same binding again writes nothing. Errors: the id
// and expression checks, "schedule_conflict" (another binding under the id),
// "data_storage_failed" (among them a routine that has a schedule or does not exist).
std::expected<scheduling::contracts::ScheduleRecord, NativeDataError> create_schedule_binding(
    const WorkflowStore& store, std::string_view schedule_id, std::string_view routine_id,
    std::string_view source_expression, std::string_view normalized_expression,
    scheduling::contracts::ScheduleKind kind);

// Deletes a routine that holds no lease; a leased or missing one stays and the call succeeds.
std::expected<void, NativeDataError> rollback_workflow_routine(const WorkflowStore& store,
                                                               std::string_view routine_id);

// The schedule reloaded, when it matches `expected` (routine, workflow and version, normalized
// expression, zone, watchdog, active flag, next run; no next run only while inactive); else
// "schedule_postcondition_failed".
std::expected<scheduling::contracts::ScheduleRecord, NativeDataError> verify_persisted_schedule(
    const WorkflowStore& store, const SchedulePersistenceExpectation& expected);

}  // namespace vask::data::store::workflow_store
