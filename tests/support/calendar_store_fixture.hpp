// Calendar sources and events written for the desktop calendar store before it starts. Only
// inside tests/support/run_with_calendar_store.sh, which points the XDG folders at a throw-away
// home; anywhere else writing is refused, so no test can touch a user's calendars.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vask::test_support {

// True inside run_with_calendar_store.sh.
inline bool in_calendar_store_harness() {
  const char* flag = std::getenv("VASK_CALENDAR_STORE_HARNESS");
  return flag != nullptr && std::string_view(flag) == "1";
}

// Writes an enabled local calendar `uid` titled `title` whose events are the VEVENT blocks in
// `events` (iCalendar text, lines ending in CR LF or LF). Throws outside the harness.
inline void write_local_calendar(const std::string& uid, const std::string& title,
                                 const std::string& events) {
  if (!in_calendar_store_harness()) {
    throw std::logic_error("calendar fixtures are written only inside run_with_calendar_store.sh");
  }
  const std::filesystem::path config = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path data = std::getenv("XDG_DATA_HOME");
  std::filesystem::create_directories(config / "evolution" / "sources");
  std::ofstream(config / "evolution" / "sources" / (uid + ".source"))
      << "[Data Source]\nDisplayName=" << title << "\nEnabled=true\nParent=local-stub\n\n"
      << "[Calendar]\nBackendName=local\n";
  const std::filesystem::path folder = data / "evolution" / "calendar" / uid;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "calendar.ics")
      << "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//vask tests//EN\n"
      << events << "END:VCALENDAR\n";
}

// One VEVENT block; `start` and `end` are iCalendar values with their parameters, such as
// ";TZID=Europe/Paris:20260324T080000" or ";VALUE=DATE:20260325"; `extra` holds further lines.
inline std::string vevent(const std::string& uid, const std::string& summary,
                          const std::string& start, const std::string& end,
                          const std::string& extra = "") {
  return "BEGIN:VEVENT\nUID:" + uid + "\nDTSTAMP:20260101T000000Z\nDTSTART" + start +
         "\nDTEND" + end + "\nSUMMARY:" + summary + "\n" + extra + "END:VEVENT\n";
}

}  // namespace vask::test_support
