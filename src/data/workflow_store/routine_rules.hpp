// The rules a routine is judged and timed by before the routine store writes it: bounded opaque
// identifiers, the routine definition, a schedule's time-zone text, the rebinding of a saved graph
// to one occurrence, a routine's first run and the slot a claim runs. Pure functions: they read
// only their arguments (and the wall clock where said), take no lock and write nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "workflow/contracts/compiled_workflow_graph.hpp"
#include "workflow/routines/routine_records.hpp"

namespace vask::data::store::workflow_store {

inline constexpr std::size_t kOpaqueIdentifierMaxBytes = 160;

// The definition of a routine to create.
struct CreateRoutineSpec {
  std::string routine_id;  // "routine_" and the rest
  std::string workflow_id;
  std::uint32_t workflow_version = 1;
  workflow::contracts::RoutineSchedule schedule;
  workflow::contracts::RoutineMissedRunPolicy missed_run_policy =
      workflow::contracts::RoutineMissedRunPolicy::skip;
  std::uint8_t missed_run_cap = 1;
  std::vector<std::string> required_connection_ids;
  std::vector<std::string> controlled_destination_ids;
  std::optional<workflow::contracts::WatchdogCondition> watchdog_condition;
};

// The turn context every occurrence of a routine runs under.
struct RoutineExecutionContext {
  routing::TurnSnapshot snapshot;
  routing::TurnExecutionContext envelope;
};

// Whether `text` holds a control character: U+0000-U+001F or U+007F-U+009F.
bool has_control_character(std::string_view text);

// 1 to `max_bytes` bytes, each an ASCII letter, digit or one of "-./:_"; else
// "workflow_field_invalid" for entity "workflow" and `field`.
std::expected<void, NativeDataError> validate_opaque(std::string_view value, std::size_t max_bytes,
                                                     std::string_view field);

// The first rule `spec` and `context` break, in this order: the routine namespace, the routine
// id, the cap (1-12), the schedule's bounds (a cron expression needs a run after the wall clock's
// now), the connection ids, the destination ids, the watchdog, and one turn for snapshot and
// envelope. Codes: "workflow_routine_invalid", "workflow_field_invalid",
// "workflow_watchdog_invalid".
std::expected<void, NativeDataError> validate_routine(const CreateRoutineSpec& spec,
                                                      const RoutineExecutionContext& context);

// "UTC", or an IANA-shaped "Area/Location" of ASCII letters, digits and "+-/_" (1-80 bytes once
// trimmed); else "schedule_timezone_invalid".
std::expected<void, NativeDataError> validate_schedule_timezone(std::string_view timezone);

// Whether `rebound` is `saved` with only the parts that name a run changed: the graph's turn and
// decision digest, and each effect's turn, proposed action and idempotency key. Else
// "workflow_definition_conflict".
std::expected<void, NativeDataError> validate_occurrence_rebind(
    const workflow::contracts::CompiledWorkflowGraph& saved,
    const workflow::contracts::CompiledWorkflowGraph& rebound);

// The first run of a new routine: a once schedule's time and a fixed interval's first run, both
// as given, or a cron expression's first run after `now_ms`; "workflow_routine_invalid" when a
// cron expression has none.
std::expected<std::int64_t, NativeDataError> first_run(
    const workflow::contracts::RoutineSchedule& schedule, std::int64_t now_ms);

// The slot a claim at `now_ms` runs for a routine due at `due_ms` (requires due_ms <= now_ms):
// the due time, except for a fixed interval under run_once (the latest due grid point) and
// run_each (the earliest of the last `cap` due grid points).
std::int64_t select_scheduled_occurrence(const workflow::contracts::RoutineSchedule& schedule,
                                         workflow::contracts::RoutineMissedRunPolicy policy,
                                         std::uint8_t cap, std::int64_t due_ms,
                                         std::int64_t now_ms);

// The first point of the grid anchor + n * interval after `time_ms`, saturating. Requires:
// time_ms >= anchor_ms and interval_ms > 0.
std::int64_t next_after(std::int64_t time_ms, std::int64_t anchor_ms, std::int64_t interval_ms);

}  // namespace vask::data::store::workflow_store
