// The records scheduling shares with the window and the workflow store: the kind of a schedule, a
// schedule as the window lists it and one finished run of its routine. Stored records read
// leniently (unknown members skipped); every member is written, absent optionals as null.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "workflow/routines/routine_records.hpp"

namespace vask::scheduling::contracts {

enum class ScheduleKind { cron, interval };

constexpr auto enum_texts(ScheduleKind) {
  using enum ScheduleKind;
  return std::to_array<foundation::EnumText<ScheduleKind>>({{cron, "cron"}, {interval, "interval"}});
}

// Exactly "cron" or "interval" (case-sensitive, not trimmed); nothing otherwise.
std::optional<ScheduleKind> parse_schedule_kind(std::string_view text);

// One finished occurrence of a schedule's routine. `state` and `notification_state` travel as
// plain text; the store judges their values when it records a run.
struct ScheduleRunRecord {
  std::string schedule_run_id;
  std::string occurrence_key;
  std::optional<std::string> workflow_instance_id;
  std::string state;
  std::string notification_state;
  std::int64_t scheduled_for_ms = 0;
  std::int64_t completed_at_ms = 0;

  friend bool operator==(const ScheduleRunRecord&, const ScheduleRunRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ScheduleRunRecord;
    return open_record("ScheduleRunRecord", required(&T::schedule_run_id, "scheduleRunId"),
                       required(&T::occurrence_key, "occurrenceKey"),
                       optional(&T::workflow_instance_id, "workflowInstanceId"),
                       required(&T::state, "state"),
                       required(&T::notification_state, "notificationState"),
                       required(&T::scheduled_for_ms, "scheduledForMs"),
                       required(&T::completed_at_ms, "completedAtMs"));
  }
};

// A stored schedule joined with its routine and that routine's workflow, with its latest runs
// (newest first, at most eight).
struct ScheduleRecord {
  std::string schedule_id;
  std::string routine_id;
  std::string workflow_id;
  std::uint32_t workflow_version = 1;
  std::string workflow_name;
  std::optional<std::string> project_id;
  std::string source_expression;
  std::string normalized_expression;
  std::string timezone;
  ScheduleKind schedule_kind = ScheduleKind::cron;
  std::optional<workflow::contracts::WatchdogCondition> watchdog_condition;
  std::optional<workflow::contracts::WatchdogState> watchdog_state;
  bool active = false;
  std::optional<std::int64_t> next_run_at_ms;
  std::optional<std::string> pause_reason_code;
  std::vector<ScheduleRunRecord> recent_runs;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;

  friend bool operator==(const ScheduleRecord&, const ScheduleRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ScheduleRecord;
    return open_record(
        "ScheduleRecord", required(&T::schedule_id, "scheduleId"),
        required(&T::routine_id, "routineId"), required(&T::workflow_id, "workflowId"),
        required(&T::workflow_version, "workflowVersion"),
        required(&T::workflow_name, "workflowName"), optional(&T::project_id, "projectId"),
        required(&T::source_expression, "sourceExpression"),
        required(&T::normalized_expression, "normalizedExpression"),
        required(&T::timezone, "timezone"), required(&T::schedule_kind, "scheduleKind"),
        optional(&T::watchdog_condition, "watchdogCondition"),
        optional(&T::watchdog_state, "watchdogState"), required(&T::active, "active"),
        optional(&T::next_run_at_ms, "nextRunAtMs"),
        optional(&T::pause_reason_code, "pauseReasonCode"),
        required(&T::recent_runs, "recentRuns"), required(&T::created_at_ms, "createdAtMs"),
        required(&T::updated_at_ms, "updatedAtMs"));
  }
};

}  // namespace vask::scheduling::contracts
