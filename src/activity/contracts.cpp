#include "activity/contracts.hpp"

namespace vask::activity {

std::optional<ActivityState> parse_activity_state(std::string_view text) {
  return foundation::find_enum<ActivityState>(text);
}

std::optional<ActivityFailureCategory> parse_activity_failure_category(std::string_view text) {
  return foundation::find_enum<ActivityFailureCategory>(text);
}

}  // namespace vask::activity
