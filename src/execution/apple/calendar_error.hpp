// Why a calendar request could not be resolved. It has a text form only; callers that need a
// code attach their own.
#pragma once

#include <string>
#include <string_view>

namespace vask::execution::apple {

enum class AppleCalendarErrorKind {
  invalid_field,               // `detail`: the field's name
  invalid_window,              // the window does not end after it starts
  invalid_event_limit,         // "maxEvents" outside 1..500
  resolved_arguments_failed,   // `detail`: the resolved arguments' error text
  not_serializable,            // `detail`: the JSON writer's error text
  invalid_effect,              // `detail`: the effect descriptor's error text
};

struct AppleCalendarError {
  AppleCalendarErrorKind kind = AppleCalendarErrorKind::invalid_field;
  std::string detail;

  // E.g. "Apple Calendar request has invalid calendar_name".
  std::string message() const;

  friend bool operator==(const AppleCalendarError&, const AppleCalendarError&) = default;
};

inline AppleCalendarError invalid_field(std::string_view field) {
  return {AppleCalendarErrorKind::invalid_field, std::string(field)};
}

}  // namespace vask::execution::apple
