#include "launch/text_log.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include "foundation/private_files.hpp"

namespace vask::launch {

namespace {

std::optional<ActivityLogLevel> parse_level(std::string_view text) {
  if (text == "warning") {
    return ActivityLogLevel::warn;
  }
  if (text == "err") {
    return ActivityLogLevel::error;
  }
  return foundation::find_enum<ActivityLogLevel>(text);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

// The level SPDLOG_LEVEL gives this log, if any.
std::optional<ActivityLogLevel> level_from_variable(std::string_view variable) {
  std::optional<ActivityLogLevel> global;
  std::optional<ActivityLogLevel> named;
  while (!variable.empty()) {
    const std::size_t comma = variable.find(',');
    const std::string_view entry = trimmed(variable.substr(0, comma));
    variable = comma == std::string_view::npos ? std::string_view() : variable.substr(comma + 1);
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (const auto level = parse_level(entry)) {
        global = level;
      }
    } else if (trimmed(entry.substr(0, equals)) == kTextLoggerName) {
      if (const auto level = parse_level(trimmed(entry.substr(equals + 1)))) {
        named = level;
      }
    }
  }
  return named ? named : global;
}

spdlog::level::level_enum spdlog_level(ActivityLogLevel level) {
  switch (level) {
    case ActivityLogLevel::trace:
      return spdlog::level::trace;
    case ActivityLogLevel::debug:
      return spdlog::level::debug;
    case ActivityLogLevel::info:
      return spdlog::level::info;
    case ActivityLogLevel::warn:
      return spdlog::level::warn;
    case ActivityLogLevel::error:
      return spdlog::level::err;
    case ActivityLogLevel::off:
      return spdlog::level::off;
  }
  return spdlog::level::info;
}

}  // namespace

ActivityLogLevel choose_text_log_level(const LaunchOptions& options,
                                       std::optional<std::string_view> spdlog_level_variable) {
  if (options.log_level) {
    if (const auto level = parse_level(*options.log_level)) {
      return *level;
    }
  }
  if (options.debug) {
    return ActivityLogLevel::debug;
  }
  if (spdlog_level_variable) {
    if (const auto level = level_from_variable(*spdlog_level_variable)) {
      return *level;
    }
  }
  return ActivityLogLevel::info;
}

foundation::Status init_text_log(const std::filesystem::path& log_folder,
                                 ActivityLogLevel level) {
  if (auto made = foundation::ensure_private_directory(log_folder); !made) {
    return foundation::fail("text_log_unavailable",
                            "the text log folder could not be prepared: " + made.error().message);
  }
  try {
    spdlog::file_event_handlers handlers;
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
      ::fchmod(::fileno(file), 0600);
    };
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (log_folder / kTextLogFileName).string(), kTextLogRotationBytes, kTextLogKeptFiles, false,
        handlers);
    auto logger = std::make_shared<spdlog::logger>(kTextLoggerName, std::move(sink));
    logger->set_level(spdlog_level(level));
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));
  } catch (const std::exception&) {
    return foundation::fail("text_log_unavailable", "the text log file could not be opened");
  }
  return {};
}

}  // namespace vask::launch
