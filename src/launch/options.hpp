// The command line of the program: what it is asked to do and how, and the one-line form in
// which start-up failures are reported on standard error.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/error.hpp"

namespace vask::launch {

enum class LaunchAction {
  run,                // start the assistant
  help,               // -h, --help
  dump_database,      // --dump-db, --audit-db
  dump_capabilities,  // --dump-capabilities
  doctor,             // the bare word `doctor`
};

struct LaunchOptions {
  LaunchAction action = LaunchAction::run;
  bool debug = false;                    // -d, --debug
  std::optional<std::string> log_level;  // -l, --log-level: trace, debug, info, warn, error, off
  bool first_launch = false;             // --first-launch, --first-run-setup
  bool clean_setup = false;              // --clean-setup, --simulate-fresh-models
  bool development_preview = false;      // --development-preview
  bool log_activities = false;           // --log-activities
};

inline constexpr const char* kLaunchOptionsInvalid = "launch_options_invalid";

// Reads the arguments after the program name. An unknown option, a missing or unknown log level,
// or two different actions fail with "launch_options_invalid" and a detail naming the problem.
// `--help` anywhere asks for help whatever else is given.
foundation::Result<LaunchOptions> parse_launch_options(std::span<const std::string_view> arguments);

// The help text listing every option and alias.
std::string launch_help_text();

// "VASK_ZELK2_LAUNCH_FAILED code=<code> detail=<detail>" with line breaks in the detail replaced
// by spaces, so the report is always exactly one line (no trailing line break).
std::string format_launch_failure(std::string_view code, std::string_view detail);

}  // namespace vask::launch
