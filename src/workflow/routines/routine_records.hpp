// The records that say when a routine runs and what its watchdog watches: the schedule (once, at
// a fixed interval or by cron), the missed-run policy, the watchdog condition, observation and
// state, and the routine as the rest of the system sees it. They carry no logic beyond their JSON
// forms, the policy's parser and equality; bounds are judged where a routine is created.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "foundation/record_tagged.hpp"

namespace vask::workflow::contracts {

enum class RoutineScheduleKind { once, fixed_interval, cron };

constexpr auto enum_texts(RoutineScheduleKind) {
  using enum RoutineScheduleKind;
  return std::to_array<foundation::EnumText<RoutineScheduleKind>>(
      {{once, "once"}, {fixed_interval, "fixed_interval"}, {cron, "cron"}});
}

// The schedule's variants write snake_case keys and also read the camelCase spellings.
struct OnceSchedule {
  std::int64_t run_at_ms = 0;

  friend bool operator==(const OnceSchedule&, const OnceSchedule&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record("OnceSchedule",
                         required(&OnceSchedule::run_at_ms, "run_at_ms").also_read_as("runAtMs"));
  }
};

struct FixedIntervalSchedule {
  std::int64_t first_run_at_ms = 0;
  std::int64_t interval_ms = 0;

  friend bool operator==(const FixedIntervalSchedule&, const FixedIntervalSchedule&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FixedIntervalSchedule;
    return closed_record(
        "FixedIntervalSchedule",
        required(&T::first_run_at_ms, "first_run_at_ms").also_read_as("firstRunAtMs"),
        required(&T::interval_ms, "interval_ms").also_read_as("intervalMs"));
  }
};

struct CronSchedule {
  std::string expression;  // kept byte for byte

  friend bool operator==(const CronSchedule&, const CronSchedule&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record("CronSchedule", required(&CronSchedule::expression, "expression"));
  }
};

// In the order of RoutineScheduleKind.
using RoutineSchedule = std::variant<OnceSchedule, FixedIntervalSchedule, CronSchedule>;

enum class RoutineMissedRunPolicy { skip, run_once, run_each };

constexpr auto enum_texts(RoutineMissedRunPolicy) {
  using enum RoutineMissedRunPolicy;
  return std::to_array<foundation::EnumText<RoutineMissedRunPolicy>>(
      {{skip, "skip"}, {run_once, "run_once"}, {run_each, "run_each"}});
}

// The policy whose text is exactly `text` (case and white space count); nothing otherwise.
std::optional<RoutineMissedRunPolicy> parse_missed_run_policy(std::string_view text);

enum class WatchdogComparison { percent_change_greater_than, value_below };

constexpr auto enum_texts(WatchdogComparison) {
  using enum WatchdogComparison;
  return std::to_array<foundation::EnumText<WatchdogComparison>>(
      {{percent_change_greater_than, "percent_change_greater_than"}, {value_below, "value_below"}});
}

// Equality compares thresholds as doubles: NaN equals nothing, 0 equals -0.
struct WatchdogCondition {
  std::string metric;
  WatchdogComparison comparison = WatchdogComparison::value_below;
  double threshold = 0;

  friend bool operator==(const WatchdogCondition&, const WatchdogCondition&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WatchdogCondition;
    return closed_record("WatchdogCondition", required(&T::metric, "metric"),
                         required(&T::comparison, "comparison"),
                         required(&T::threshold, "threshold"));
  }
};

struct WatchdogObservation {
  double value = 0;
  std::optional<std::string> unit;
  std::string source_url;
  std::string evidence_digest;
  std::int64_t observed_at_ms = 0;

  friend bool operator==(const WatchdogObservation&, const WatchdogObservation&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WatchdogObservation;
    return closed_record("WatchdogObservation", required(&T::value, "value"),
                         optional(&T::unit, "unit"), required(&T::source_url, "sourceUrl"),
                         required(&T::evidence_digest, "evidenceDigest"),
                         required(&T::observed_at_ms, "observedAtMs"));
  }
};

struct WatchdogState {
  WatchdogObservation last_observation;
  std::optional<double> previous_value;
  std::optional<double> delta_percent;
  bool condition_met = false;
  bool triggered = false;
  std::optional<std::int64_t> last_triggered_at_ms;

  friend bool operator==(const WatchdogState&, const WatchdogState&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WatchdogState;
    return closed_record("WatchdogState", required(&T::last_observation, "lastObservation"),
                         optional(&T::previous_value, "previousValue"),
                         optional(&T::delta_percent, "deltaPercent"),
                         required(&T::condition_met, "conditionMet"),
                         required(&T::triggered, "triggered"),
                         optional(&T::last_triggered_at_ms, "lastTriggeredAtMs"));
  }
};

// A stored routine; only written (command answers).
struct RoutineRecord {
  std::string routine_id;
  std::string workflow_id;
  std::uint32_t workflow_version = 1;
  RoutineSchedule schedule;
  RoutineMissedRunPolicy missed_run_policy = RoutineMissedRunPolicy::skip;
  std::uint8_t missed_run_cap = 1;
  std::vector<std::string> required_connection_ids;
  std::vector<std::string> controlled_destination_ids;
  std::optional<WatchdogCondition> watchdog_condition;
  std::optional<WatchdogState> watchdog_state;
  bool active = false;
  std::optional<std::int64_t> next_run_at_ms;
  std::optional<std::string> pause_reason_code;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RoutineRecord;
    return closed_record(
        "RoutineRecord", required(&T::routine_id, "routineId"),
        required(&T::workflow_id, "workflowId"), required(&T::workflow_version, "workflowVersion"),
        required(&T::schedule, "schedule"), required(&T::missed_run_policy, "missedRunPolicy"),
        required(&T::missed_run_cap, "missedRunCap"),
        required(&T::required_connection_ids, "requiredConnectionIds"),
        required(&T::controlled_destination_ids, "controlledDestinationIds"),
        optional(&T::watchdog_condition, "watchdogCondition"),
        optional(&T::watchdog_state, "watchdogState"), required(&T::active, "active"),
        optional(&T::next_run_at_ms, "nextRunAtMs"),
        optional(&T::pause_reason_code, "pauseReasonCode"),
        required(&T::created_at_ms, "createdAtMs"), required(&T::updated_at_ms, "updatedAtMs"));
  }
};

// Reads a schedule from a JSON value: an object whose "kind" may stand anywhere and whose other
// members are the variant's, every one required, either spelling but not both. Errors
// (kJsonRecordInvalid): a value that is not an object, the tag's and the variant's reader errors.
foundation::Result<RoutineSchedule> read_routine_schedule(const foundation::Json& json);

// Reads a record of this file from JSON text (the stored columns): the strict reader, then the
// record's reader. Instantiated for RoutineSchedule, WatchdogCondition, WatchdogObservation and
// WatchdogState.
template <class T>
foundation::Result<T> read_routine_json_text(std::string_view text);

// The compact JSON text of a record of this file (the value form is foundation::write_json_value).
template <class T>
std::string routine_json_text(const T& value) {
  return foundation::write_compact_json(foundation::write_json_value(value));
}

}  // namespace vask::workflow::contracts

namespace vask::foundation::record_detail {

template <>
inline Status read_into(const Json& json, workflow::contracts::RoutineSchedule& out) {
  Result<workflow::contracts::RoutineSchedule> read = workflow::contracts::read_routine_schedule(json);
  if (!read) return std::unexpected(std::move(read.error()));
  out = std::move(*read);
  return {};
}

template <>
inline Json write_from(const workflow::contracts::RoutineSchedule& value) {
  return write_tagged_variant<workflow::contracts::RoutineScheduleKind>(value);
}

}  // namespace vask::foundation::record_detail
