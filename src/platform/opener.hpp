// The desktop's opener: hands a file to `xdg-open`, which shows it in the user's default
// application, and waits a bounded time for the opener to accept the request.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "foundation/error.hpp"

namespace vask::platform {

// Error codes of open_with_default_application.
inline constexpr std::string_view kOpenerStartFailed = "opener_start_failed";
inline constexpr std::string_view kOpenerRefused = "opener_refused";
inline constexpr std::string_view kOpenerDeadlinePassed = "opener_deadline_passed";
inline constexpr std::string_view kOpenerWaitFailed = "opener_wait_failed";

// Runs `xdg-open <path>` (looked up in this process's PATH) and waits for it to exit, not for the
// application it launched. The path is not checked here. Blocks for up to `deadline`.
// Errors: kOpenerStartFailed (the program could not be started; the system's text),
// kOpenerRefused (it exited with a non-zero status or was ended by a signal),
// kOpenerDeadlinePassed (still running at the deadline: its process group was killed and reaped),
// kOpenerWaitFailed (waiting on it failed: it was killed and reaped; the system's text).
foundation::Status open_with_default_application(const std::filesystem::path& path,
                                                 std::chrono::milliseconds deadline);

}  // namespace vask::platform
