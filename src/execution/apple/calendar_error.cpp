#include "execution/apple/calendar_error.hpp"

namespace vask::execution::apple {

std::string AppleCalendarError::message() const {
  switch (kind) {
    case AppleCalendarErrorKind::invalid_field:
      return "Apple Calendar request has invalid " + detail;
    case AppleCalendarErrorKind::invalid_window:
      return "Apple Calendar window must end after it starts";
    case AppleCalendarErrorKind::invalid_event_limit:
      return "Apple Calendar event limit is invalid";
    case AppleCalendarErrorKind::resolved_arguments_failed:
      return "Apple Calendar resolved arguments failed: " + detail;
    case AppleCalendarErrorKind::not_serializable:
      return "Apple Calendar request could not be serialized: " + detail;
    case AppleCalendarErrorKind::invalid_effect:
      return "Apple Calendar effect is invalid: " + detail;
  }
  return "Apple Calendar request is invalid";
}

}  // namespace vask::execution::apple
