// Task lists written for the desktop task-list store before it starts: a `.source` file per list
// and its `tasks.ics`. Only inside tests/support/run_with_calendar_store.sh, which points the XDG
// folders at a throw-away home; anywhere else writing is refused.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/calendar_store_fixture.hpp"

namespace vask::test_support {

// Writes an enabled local task list `uid` titled `title` holding the VTODO blocks in `items`.
// Throws outside the harness.
inline void write_local_task_list(const std::string& uid, const std::string& title,
                                  const std::string& items) {
  if (!in_calendar_store_harness()) {
    throw std::logic_error("task lists are written only inside run_with_calendar_store.sh");
  }
  const std::filesystem::path sources =
      std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "evolution" / "sources";
  std::filesystem::create_directories(sources);
  std::ofstream(sources / (uid + ".source"))
      << "[Data Source]\nDisplayName=" << title << "\nEnabled=true\nParent=local-stub\n\n"
      << "[Task List]\nBackendName=local\n";
  const std::filesystem::path folder =
      std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "evolution" / "tasks" / uid;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "tasks.ics") << "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//vask tests//EN\n"
                                      << items << "END:VCALENDAR\n";
}

// One VTODO block; `extra` holds its further lines (DUE, STATUS, ...), each ending in a line feed.
inline std::string vtodo(const std::string& uid, const std::string& summary,
                         const std::string& extra = "") {
  return "BEGIN:VTODO\nUID:" + uid + "\nDTSTAMP:20240101T000000Z\nSUMMARY:" + summary + "\n" +
         extra + "END:VTODO\n";
}

}  // namespace vask::test_support
