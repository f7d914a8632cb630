// The process entry of the assistant: reads the command line, prints help or a one-shot report, or
// runs the application until SIGINT or SIGTERM. Every start-up failure is reported as exactly one
// line "VASK_ZELK2_LAUNCH_FAILED code=… detail=…" on standard error.
#pragma once

#include <span>
#include <string_view>

#include "platform/paths.hpp"

namespace vask::launch {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;           // a start-up or report failure
inline constexpr int kExitInvalidArguments = 2;  // the command line was refused

// Runs the program for the arguments after its name, with `environment` the process's variables.
// Returns the exit status.
// - `--help`: the help text on standard output, 0.
// - options refused: one fatal line (code "launch_options_invalid"), 2; nothing else happens.
// - `doctor`: the diagnostic report of the resolved data root on standard output
//   (print_doctor_report), 0; no workspace or text log is opened.
// - otherwise the data root is resolved (VASK_ZELK2_ISOLATED_DATA_ROOT first); `--first-launch`
//   or `--development-preview` moves the run into an isolated workspace (IsolatedWorkspace) that
//   is removed when the run ends; the text log is opened at the level of -l, -d or SPDLOG_LEVEL.
// - `--dump-db`: print_database_dump on standard output, 0.
// - `--dump-capabilities`: the capability registry is built in an isolated workspace (a preview
//   workspace unless another was asked for) and its manifest and digest are printed on standard
//   output, 0; a registry that cannot be built gives code "core_execution_unavailable", 1.
// - no action: the application runs (setup hook, bootstrap) with an activity log at threshold
//   info, or debug with `--log-activities`, until SIGINT or SIGTERM, then shuts down in order, 0.
//   When another instance runs for the same data, the activation is handed to it, 0.
// Requires: called on the main thread before any other thread was started, and at most once.
int run_process_entry(std::span<const std::string_view> arguments,
                      const platform::Environment& environment);

}  // namespace vask::launch
