#include "scheduling/schedule_records.hpp"

namespace vask::scheduling::contracts {

std::optional<ScheduleKind> parse_schedule_kind(std::string_view text) {
  return foundation::find_enum<ScheduleKind>(text);
}

}  // namespace vask::scheduling::contracts
