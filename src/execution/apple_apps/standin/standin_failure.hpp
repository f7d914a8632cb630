// How an operation of the automation program fails: the line it writes to standard error and the
// exit status the in-process runner reads (1: the operation failed; 2: the request could not be
// read; 69: a store or tool the operation needs is missing, so nothing happened).
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vask::execution::apple_apps::standin {

enum class StandinExit { failed = 1, request_unreadable = 2, unavailable = 69 };

// The line the runner classifies when the store refuses access.
inline constexpr const char* kNotPermitted = "not permitted";
inline constexpr const char* kMailboxUnavailable = "VASK_MAIL_MAILBOX_UNAVAILABLE";
inline constexpr const char* kContactUnresolvedMarker = "VASK_MAIL_CONTACT_UNRESOLVED:";

struct StandinFailure {
  StandinExit exit = StandinExit::failed;
  std::string line;  // one line, no line break

  friend bool operator==(const StandinFailure&, const StandinFailure&) = default;
};

template <class T>
using StandinResult = std::expected<T, StandinFailure>;

inline std::unexpected<StandinFailure> standin_failure(std::string line,
                                                       StandinExit exit = StandinExit::failed) {
  return std::unexpected(StandinFailure{exit, std::move(line)});
}

}  // namespace vask::execution::apple_apps::standin
