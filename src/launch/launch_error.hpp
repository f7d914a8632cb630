// The error of start-up and of activity-log operations: a stable code for programs and one English
// sentence for people. Shown to people as its message alone.
#pragma once

#include <string>

namespace vask::launch {

struct LaunchError {
  std::string code;     // stable snake_case, e.g. "activity_log_unavailable"
  std::string message;  // the text shown for the error

  friend bool operator==(const LaunchError&, const LaunchError&) = default;
};

// The display form of the error: its message.
inline const std::string& to_string(const LaunchError& error) { return error.message; }

}  // namespace vask::launch
