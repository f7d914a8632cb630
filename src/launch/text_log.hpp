// The plain text log of the process: "app.log" in the log folder, written through spdlog's default
// logger and rotated at 4 MiB with two older files kept (app.1.log, app.2.log). It carries
// operational messages for people; never secrets, keys or user content.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "foundation/error.hpp"
#include "launch/activity_logger.hpp"
#include "launch/options.hpp"

namespace vask::launch {

inline constexpr std::size_t kTextLogRotationBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kTextLogKeptFiles = 2;
inline constexpr char kTextLogFileName[] = "app.log";
inline constexpr char kTextLoggerName[] = "vask";

// The level of the text log, first match wins:
// 1. `-l <level>` (options.log_level);
// 2. `-d` (options.debug): debug;
// 3. the SPDLOG_LEVEL variable, read in spdlog's form: comma-separated entries, where
//    "vask=<level>" names this log and wins over a bare "<level>"; entries for other loggers and
//    unknown levels are ignored. Level names are trace, debug, info, warn, error and off, plus
//    spdlog's spellings "warning" and "err";
// 4. info.
ActivityLogLevel choose_text_log_level(const LaunchOptions& options,
                                       std::optional<std::string_view> spdlog_level_variable);

// Makes spdlog's default logger write to <log_folder>/app.log at `level`, flushing every line.
// The folder is created 0700 when missing and the log files are made 0600. Meant to be called once
// by the process entry; a second call replaces the first logger.
// Error "text_log_unavailable" when the folder or the file cannot be opened.
foundation::Status init_text_log(const std::filesystem::path& log_folder,
                                 ActivityLogLevel level);

}  // namespace vask::launch
