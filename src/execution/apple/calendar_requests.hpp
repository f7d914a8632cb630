// The calendar requests as the content model writes them: read the events of a window, create
// one event. Unknown and repeated keys and mistyped values are refused.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"

namespace vask::execution::apple {

// A window of whole local days counted from today; weeks run Monday to Sunday.
enum class CalendarRelativeWindow { today, tomorrow, this_week, next_week };

constexpr auto enum_texts(CalendarRelativeWindow) {
  using enum CalendarRelativeWindow;
  return std::to_array<foundation::EnumText<CalendarRelativeWindow>>({{today, "today"},
                                                                      {tomorrow, "tomorrow"},
                                                                      {this_week, "this_week"},
                                                                      {next_week, "next_week"}});
}

// "apple.calendar.read". Absent texts are empty; the resolver checks the values.
struct AppleCalendarReadRequest {
  std::optional<std::string> calendar_name;
  std::optional<CalendarRelativeWindow> relative_window;
  std::string start_local_iso;
  std::string end_local_iso;
  std::uint64_t max_events = 200;
  // Set only by in-process callers (the morning briefing); never read from JSON.
  std::optional<std::chrono::nanoseconds> execution_timeout;

  friend bool operator==(const AppleCalendarReadRequest&,
                         const AppleCalendarReadRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AppleCalendarReadRequest;
    return closed_record("AppleCalendarReadRequest", optional(&T::calendar_name, "calendarName"),
                         optional(&T::relative_window, "relativeWindow"),
                         defaulted(&T::start_local_iso, "startLocalIso"),
                         defaulted(&T::end_local_iso, "endLocalIso"),
                         defaulted(&T::max_events, "maxEvents"));
  }
};

// "apple.calendar.create".
struct AppleCalendarCreateRequest {
  std::string calendar_name;
  std::string title;
  std::string start_local_iso;
  std::string end_local_iso;
  std::optional<std::string> location;
  std::optional<std::string> notes;

  friend bool operator==(const AppleCalendarCreateRequest&,
                         const AppleCalendarCreateRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AppleCalendarCreateRequest;
    return closed_record("AppleCalendarCreateRequest", required(&T::calendar_name, "calendarName"),
                         required(&T::title, "title"),
                         required(&T::start_local_iso, "startLocalIso"),
                         required(&T::end_local_iso, "endLocalIso"),
                         optional(&T::location, "location"), optional(&T::notes, "notes"));
  }
};

}  // namespace vask::execution::apple
