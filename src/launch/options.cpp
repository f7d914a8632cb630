#include "launch/options.hpp"

#include <array>

#include <fmt/format.h>

namespace vask::launch {
namespace {

constexpr std::array<std::string_view, 6> kLogLevels = {"trace", "debug", "info", "warn", "error", "off"};

foundation::Status set_action(LaunchOptions& options, LaunchAction action, std::string_view option) {
  if (options.action != LaunchAction::run && options.action != action) {
    return foundation::fail(kLaunchOptionsInvalid, fmt::format("option {} conflicts with an earlier option", option));
  }
  options.action = action;
  return {};
}

foundation::Status set_log_level(LaunchOptions& options, std::string_view level) {
  for (auto known : kLogLevels) {
    if (level == known) {
      options.log_level = std::string(level);
      return {};
    }
  }
  return foundation::fail(kLaunchOptionsInvalid,
                          "log level must be one of trace, debug, info, warn, error, off");
}

}  // namespace

foundation::Result<LaunchOptions> parse_launch_options(std::span<const std::string_view> arguments) {
  LaunchOptions options;
  bool help = false;
  foundation::Status conflict;  // reported only when help was not asked for
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    foundation::Status step;
    if (argument == "-h" || argument == "--help") {
      help = true;
    } else if (argument == "-d" || argument == "--debug") {
      options.debug = true;
    } else if (argument == "-l" || argument == "--log-level") {
      if (i + 1 >= arguments.size()) {
        return foundation::fail(kLaunchOptionsInvalid, fmt::format("option {} needs a level", argument));
      }
      step = set_log_level(options, arguments[++i]);
    } else if (argument.starts_with("--log-level=")) {
      step = set_log_level(options, argument.substr(std::string_view("--log-level=").size()));
    } else if (argument == "--dump-db" || argument == "--audit-db") {
      if (conflict) conflict = set_action(options, LaunchAction::dump_database, argument);
    } else if (argument == "--dump-capabilities") {
      if (conflict) conflict = set_action(options, LaunchAction::dump_capabilities, argument);
    } else if (argument == "doctor") {
      if (conflict) conflict = set_action(options, LaunchAction::doctor, argument);
    } else if (argument == "--first-launch" || argument == "--first-run-setup") {
      options.first_launch = true;
    } else if (argument == "--clean-setup" || argument == "--simulate-fresh-models") {
      options.clean_setup = true;
    } else if (argument == "--development-preview") {
      options.development_preview = true;
    } else if (argument == "--log-activities") {
      options.log_activities = true;
    } else {
      // The argument itself is not echoed: it may be anything, including a secret pasted by mistake.
      return foundation::fail(kLaunchOptionsInvalid, fmt::format("unknown option at position {}", i + 1));
    }
    if (!step) return std::unexpected(step.error());
  }
  if (help) {
    options.action = LaunchAction::help;
    return options;
  }
  if (!conflict) return std::unexpected(conflict.error());
  return options;
}

std::string launch_help_text() {
  return "Usage: vask [options] [doctor]\n"
         "\n"
         "Options:\n"
         "  -h, --help                 show this help and exit\n"
         "  -d, --debug                write debug messages to the text log\n"
         "  -l, --log-level <level>    text log level: trace, debug, info, warn, error, off (default info)\n"
         "  --dump-db, --audit-db      print a sanitised summary of the database and exit\n"
         "  --dump-capabilities        print the capability manifest and exit\n"
         "  --first-launch, --first-run-setup\n"
         "                             run in an isolated first-launch workspace\n"
         "  --clean-setup, --simulate-fresh-models\n"
         "                             start the setup journey as if no model were installed\n"
         "  --development-preview      run in an isolated development workspace\n"
         "  --log-activities           record debug-level events in the activity log\n"
         "  doctor                     print a read-only diagnostic report and exit\n"
         "\n"
         "Environment:\n"
         "  VASK_ZELK2_ISOLATED_DATA_ROOT  keep all data, logs and secrets in this folder\n"
         "  SPDLOG_LEVEL                   text log level when no option sets it\n";
}

std::string format_launch_failure(std::string_view code, std::string_view detail) {
  std::string line = fmt::format("VASK_ZELK2_LAUNCH_FAILED code={} detail={}", code, detail);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace vask::launch
