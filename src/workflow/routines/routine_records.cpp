#include "workflow/routines/routine_records.hpp"

#include <utility>

#include "foundation/json_reader.hpp"
#include "foundation/record_errors.hpp"

namespace vask::workflow::contracts {

std::optional<RoutineMissedRunPolicy> parse_missed_run_policy(std::string_view text) {
  return foundation::find_enum<RoutineMissedRunPolicy>(text);
}

foundation::Result<RoutineSchedule> read_routine_schedule(const foundation::Json& json) {
  if (!json.is_object()) return foundation::record_errors::invalid_type(json, "a tagged record");
  RoutineSchedule schedule;
  foundation::Status read =
      foundation::read_tagged_variant<RoutineScheduleKind>(json, schedule);
  if (!read) return std::unexpected(std::move(read.error()));
  return schedule;
}

template <class T>
foundation::Result<T> read_routine_json_text(std::string_view text) {
  foundation::Result<foundation::Json> json = foundation::read_json(text);
  if (!json) return std::unexpected(std::move(json.error()));
  return foundation::read_json_value<T>(*json);
}

template foundation::Result<RoutineSchedule> read_routine_json_text(std::string_view);
template foundation::Result<WatchdogCondition> read_routine_json_text(std::string_view);
template foundation::Result<WatchdogObservation> read_routine_json_text(std::string_view);
template foundation::Result<WatchdogState> read_routine_json_text(std::string_view);

}  // namespace vask::workflow::contracts
