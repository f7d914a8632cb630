#include "data/workflow_store/schedule_store.hpp"

#include <algorithm>
#include <utility>

#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/workflow_store/routine_rules.hpp"
#include "data/workflow_store/routine_store.hpp"
#include "data/workflow_store/workflow_rows.hpp"
#include "foundation/digest.hpp"
#include "foundation/record_enum.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::data::store::workflow_store {
namespace {

namespace scheduling_contracts = scheduling::contracts;
using Done = std::expected<void, NativeDataError>;
using Schedule = std::expected<scheduling_contracts::ScheduleRecord, NativeDataError>;

constexpr std::size_t kExpressionMaxBytes = 256;
constexpr std::string_view kRunStates[] = {"completed", "paused", "failed", "recovery_required"};
constexpr std::string_view kNotificationStates[] = {"delivered", "failed", "not_applicable"};

// `prefix` and the rest, 1 + prefix to 160 bytes of ASCII letters, digits and "-.:_".
bool is_namespaced_id(std::string_view id, std::string_view prefix) {
  if (!id.starts_with(prefix) || id.size() > 160) return false;
  return std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == ':' || c == '_';
  });
}

Done validate_schedule_routine_id(std::string_view routine_id) {
  if (is_namespaced_id(routine_id, "routine_")) return {};
  return std::unexpected(
      NativeDataError::make("schedule_routine_invalid", "schedule routine binding is invalid"));
}

std::expected<std::vector<scheduling_contracts::ScheduleRunRecord>, NativeDataError> read_runs(
    Connection& connection, std::string_view schedule_id, std::int64_t limit) {
  auto runs = query_rows(
      connection,
      "SELECT schedule_run_id,occurrence_key,workflow_instance_id,state,notification_state,"
      "scheduled_for_ms,completed_at_ms FROM schedule_runs WHERE schedule_id=?1 ORDER BY "
      "completed_at_ms DESC,schedule_run_id DESC LIMIT ?2",
      [](const Statement& row) -> SqlResult<scheduling_contracts::ScheduleRunRecord> {
        auto columns = read_columns<std::string, std::string, std::optional<std::string>,
                                    std::string, std::string, std::int64_t, std::int64_t>(row);
        if (!columns) return std::unexpected(std::move(columns.error()));
        auto& [id, key, instance, state, notification, scheduled, completed] = *columns;
        return scheduling_contracts::ScheduleRunRecord{std::move(id),    std::move(key),
                                                       std::move(instance), std::move(state),
                                                       std::move(notification), scheduled,
                                                       completed};
      },
      schedule_id, limit);
  if (!runs) return std::unexpected(runs.error().storage());
  return std::move(*runs);
}

Schedule reload(const WorkflowStore& store, std::string_view schedule_id) {
  auto loaded = load_schedule(store, schedule_id);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  if (!*loaded) return std::unexpected(NativeDataError::not_found("schedule"));
  return std::move(**loaded);
}

}  // namespace

Done validate_expression(std::string_view expression) {
  if (expression.size() <= kExpressionMaxBytes &&
      !foundation::trim_white_space(expression).empty() && !has_control_character(expression)) {
    return {};
  }
  return std::unexpected(NativeDataError::make("schedule_expression_invalid",
                                               "schedule expression is outside the bounded contract"));
}

Done validate_schedule_id(std::string_view schedule_id) {
  if (is_namespaced_id(schedule_id, "schedule_")) return {};
  return std::unexpected(
      NativeDataError::make("schedule_id_invalid", "schedule id is outside the bounded namespace"));
}

std::expected<std::optional<scheduling_contracts::ScheduleRecord>, NativeDataError> load_schedule(
    const WorkflowStore& store, std::string_view schedule_id) {
  using Loaded = std::expected<std::optional<scheduling_contracts::ScheduleRecord>, NativeDataError>;
  if (Done valid = validate_schedule_id(schedule_id); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  return with_connection(store.data(), [&](Connection& connection) -> Loaded {
    auto record = query_single_row(connection,
                                   schedule_query("WHERE s.schedule_id=?1"),
                                   schedule_row, schedule_id);
    if (!record) {
      if (record.error().kind == SqlErrorKind::no_row) return std::nullopt;
      return std::unexpected(record.error().storage());
    }
    auto runs = read_runs(connection, schedule_id, kRecentScheduleRuns);
    if (!runs) return std::unexpected(std::move(runs.error()));
    record->recent_runs = std::move(*runs);
    return std::move(*record);
  });
}

std::expected<std::vector<scheduling_contracts::ScheduleRecord>, NativeDataError> list_schedules(
    const WorkflowStore& store) {
  using Listed = std::expected<std::vector<scheduling_contracts::ScheduleRecord>, NativeDataError>;
  return with_connection(store.data(), [&](Connection& connection) -> Listed {
    auto records = query_rows(connection,
                              schedule_query("ORDER BY r.next_run_at_ms IS NULL,r.next_run_at_ms,"
                                             "s.schedule_id"),
                              schedule_row);
    if (!records) return std::unexpected(records.error().storage());
    for (auto& record : *records) {
      auto runs = read_runs(connection, record.schedule_id, kRecentScheduleRuns);
      if (!runs) return std::unexpected(std::move(runs.error()));
      record.recent_runs = std::move(*runs);
    }
    return std::move(*records);
  });
}

std::expected<std::vector<scheduling_contracts::ScheduleRunRecord>, NativeDataError>
list_schedule_runs(const WorkflowStore& store, std::string_view schedule_id, std::int64_t limit) {
  return with_connection(store.data(), [&](Connection& connection) {
    return read_runs(connection, schedule_id, limit);
  });
}

std::expected<std::string, NativeDataError> schedule_routine_id(const WorkflowStore& store,
                                                                std::string_view schedule_id) {
  using Id = std::expected<std::string, NativeDataError>;
  if (Done valid = validate_schedule_id(schedule_id); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  return with_connection(store.data(), [&](Connection& connection) -> Id {
    auto routine_id = query_single_row(
        connection, "SELECT routine_id FROM schedules WHERE schedule_id=?1",
        [](const Statement& row) { return row.column_text(0); }, schedule_id);
    if (!routine_id) {
      if (routine_id.error().kind == SqlErrorKind::no_row) {
        return std::unexpected(NativeDataError::not_found("schedule"));
      }
      return std::unexpected(routine_id.error().storage());
    }
    return std::move(*routine_id);
  });
}

Done delete_schedule(const WorkflowStore& store, std::string_view schedule_id) {
  auto routine_id = schedule_routine_id(store, schedule_id);
  if (!routine_id) return std::unexpected(std::move(routine_id.error()));
  return with_write_guard(store, [&](Connection& connection) -> Done {
    auto deleted = execute_counted(
        connection, "DELETE FROM workflow_routines WHERE routine_id=?1 AND lease_token IS NULL",
        *routine_id);
    if (!deleted) return std::unexpected(std::move(deleted.error()));
    if (*deleted != 1) {
      return std::unexpected(NativeDataError::make(
          "schedule_busy", "a schedule cannot be deleted while its occurrence is running"));
    }
    return {};
  });
}

std::expected<std::optional<scheduling_contracts::ScheduleRunRecord>, NativeDataError>
record_schedule_run(const WorkflowStore& store, std::string_view routine_id,
                    std::optional<std::string_view> instance_id, std::string_view state,
                    std::string_view notification_state, std::int64_t completed_at_ms) {
  if (Done valid = validate_schedule_routine_id(routine_id); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  if (std::ranges::find(kRunStates, state) == std::end(kRunStates) ||
      std::ranges::find(kNotificationStates, notification_state) ==
          std::end(kNotificationStates)) {
    return std::unexpected(NativeDataError::make(
        "schedule_run_invalid", "schedule run state is outside the supported contract"));
  }
  std::string schedule_id;
  std::string run_id;
  auto written = with_write_guard(store, [&](Connection& connection) -> std::expected<bool, NativeDataError> {
    auto occurrence = query_single_row(
        connection,
        "SELECT s.schedule_id,o.occurrence_key,o.scheduled_for_ms FROM schedules s JOIN "
        "workflow_routine_occurrences o ON o.routine_id=s.routine_id WHERE s.routine_id=?1 AND "
        "((?2 IS NOT NULL AND o.instance_id=?2) OR (?2 IS NULL AND o.instance_id IS NULL)) AND "
        "o.completed_at_ms IS NOT NULL ORDER BY o.completed_at_ms DESC,o.occurrence_key DESC "
        "LIMIT 1",
        [](const Statement& row) {
          return read_columns<std::string, std::string, std::int64_t>(row);
        },
        routine_id, instance_id);
    if (!occurrence) {
      if (occurrence.error().kind == SqlErrorKind::no_row) return false;
      return std::unexpected(occurrence.error().storage());
    }
    const auto& [found_schedule, occurrence_key, scheduled_for_ms] = *occurrence;
    schedule_id = found_schedule;
    run_id = "schedule_run_" + foundation::sha256_hex(occurrence_key).substr(0, 32);
    SqlStatus inserted = execute_bound(
        connection,
        "INSERT OR IGNORE INTO schedule_runs(schedule_run_id,schedule_id,occurrence_key,"
        "workflow_instance_id,state,notification_state,scheduled_for_ms,completed_at_ms) "
        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8)",
        run_id, schedule_id, occurrence_key, instance_id, state, notification_state,
        scheduled_for_ms, std::max(completed_at_ms, scheduled_for_ms));
    if (!inserted) return std::unexpected(inserted.error().storage());
    return true;
  });
  if (!written) return std::unexpected(std::move(written.error()));
  if (!*written) return std::nullopt;
  auto runs = list_schedule_runs(store, schedule_id, kRecentScheduleRuns);
  if (!runs) return std::unexpected(std::move(runs.error()));
  for (auto& run : *runs) {
    if (run.schedule_run_id == run_id) return std::move(run);
  }
  return std::nullopt;
}

Schedule set_schedule_active(const WorkflowStore& store, std::string_view schedule_id,
                             bool active) {
  auto routine_id = schedule_routine_id(store, schedule_id);
  if (!routine_id) return std::unexpected(std::move(routine_id.error()));
  if (auto switched = set_workflow_routine_active(store, *routine_id, active); !switched) {
    return std::unexpected(std::move(switched.error()));
  }
  Done touched = with_write_guard(store, [&](Connection& connection) -> Done {
    auto changed = execute_counted(
        connection,
        "UPDATE schedules SET updated_at_ms=MAX(?2,created_at_ms) WHERE schedule_id=?1",
        schedule_id, store.now_ms());
    if (!changed) return std::unexpected(std::move(changed.error()));
    return {};
  });
  if (!touched) return std::unexpected(std::move(touched.error()));
  return reload(store, schedule_id);
}

Schedule create_schedule_binding(const WorkflowStore& store, std::string_view schedule_id,
                                 std::string_view routine_id, std::string_view source_expression,
                                 std::string_view normalized_expression,
                                 scheduling_contracts::ScheduleKind kind) {
  for (Done checked : {validate_schedule_id(schedule_id), validate_schedule_routine_id(routine_id),
                       validate_expression(source_expression),
                       validate_expression(normalized_expression)}) {
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  const std::string_view kind_text = foundation::enum_text(kind);
  const std::int64_t now_ms = store.now_ms();
  Done bound = with_write_guard(store, [&](Connection& connection) -> Done {
    auto stored = query_single_row(
        connection,
        "SELECT routine_id,source_expression,normalized_expression,schedule_kind FROM schedules "
        "WHERE schedule_id=?1",
        [](const Statement& row) {
          return read_columns<std::string, std::string, std::string, std::string>(row);
        },
        schedule_id);
    if (stored) {
      const auto& [routine, source, normalized, stored_kind] = *stored;
      if (routine == routine_id && source == source_expression &&
          normalized == normalized_expression && stored_kind == kind_text) {
        return {};
      }
      return std::unexpected(NativeDataError::make(
          "schedule_conflict", "schedule identifier is already bound to a different definition"));
    }
    if (stored.error().kind != SqlErrorKind::no_row) {
      return std::unexpected(stored.error().storage());
    }
    SqlStatus inserted = execute_bound(
        connection,
        "INSERT INTO schedules(schedule_id,routine_id,source_expression,normalized_expression,"
        "schedule_kind,created_at_ms,updated_at_ms) VALUES(?1,?2,?3,?4,?5,?6,?6)",
        schedule_id, routine_id, source_expression, normalized_expression, kind_text, now_ms);
    if (!inserted) return std::unexpected(inserted.error().storage());
    return {};
  });
  if (!bound) return std::unexpected(std::move(bound.error()));
  return reload(store, schedule_id);
}

Done rollback_workflow_routine(const WorkflowStore& store, std::string_view routine_id) {
  if (Done valid = validate_schedule_routine_id(routine_id); !valid) return valid;
  return with_write_guard(store, [&](Connection& connection) -> Done {
    auto deleted = execute_counted(
        connection, "DELETE FROM workflow_routines WHERE routine_id=?1 AND lease_token IS NULL",
        routine_id);
    if (!deleted) return std::unexpected(std::move(deleted.error()));
    return {};
  });
}

Schedule verify_persisted_schedule(const WorkflowStore& store,
                                   const SchedulePersistenceExpectation& expected) {
  auto record = reload(store, expected.schedule_id);
  if (!record) return record;
  const bool next_run_matches =
      expected.next_run_at_ms && record->next_run_at_ms
          ? *expected.next_run_at_ms == *record->next_run_at_ms
          : !expected.next_run_at_ms && !record->next_run_at_ms && !record->active;
  if (record->routine_id == expected.routine_id && record->workflow_id == expected.workflow_id &&
      record->workflow_version == expected.workflow_version &&
      record->normalized_expression == expected.normalized_expression &&
      record->timezone == expected.timezone &&
      record->watchdog_condition == expected.watchdog_condition &&
      record->active == expected.active && next_run_matches) {
    return record;
  }
  return std::unexpected(NativeDataError::make(
      "schedule_postcondition_failed",
      "the reopened schedule did not match its accepted workflow, routine, timing, and watchdog "
      "contract"));
}

}  // namespace vask::data::store::workflow_store
