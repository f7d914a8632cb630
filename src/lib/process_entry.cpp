#include "lib/process_entry.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <spdlog/spdlog.h>

#include "execution/capability_manifest_dump.hpp"
#include "execution/core_execution.hpp"
#include "launch/activity_logger.hpp"
#include "launch/isolated_workspace.hpp"
#include "launch/options.hpp"
#include "launch/text_log.hpp"
#include "lib/internal/print_database_dump.hpp"
#include "lib/internal/print_doctor_report.hpp"
#include "lib/internal/termination_signals.hpp"
#include "lib/setup_hook.hpp"

namespace vask::launch {
namespace {

int report_failure(const foundation::Error& error, int exit_status = kExitFailure) {
  const std::string line = format_launch_failure(error.code, error.message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return exit_status;
}

int print_help() {
  const std::string help = launch_help_text();
  const bool written = std::fwrite(help.data(), 1, help.size(), stdout) == help.size();
  if (!written || std::fflush(stdout) != 0) {
    return report_failure({"output_write_failed", "the help text could not be written"});
  }
  return kExitSuccess;
}

// Builds the registry over the workspace's data root and prints its manifest with the digest.
int print_capability_manifest(const platform::AppPaths& workspace_paths) {
  auto registry = execution::build_core_execution(workspace_paths.data_root);
  if (!registry) {
    spdlog::error("capability registry failed: {}", registry.error().message());
    return report_failure({"core_execution_unavailable",
                           "the core capability tools could not be built: " +
                               registry.error().message()});
  }
  auto text = execution::capability_manifest_dump_text(registry->manifest());
  if (!text) return report_failure(text.error());
  if (std::fwrite(text->data(), 1, text->size(), stdout) != text->size() ||
      std::fflush(stdout) != 0) {
    return report_failure({"output_write_failed", "the capability manifest could not be written"});
  }
  return kExitSuccess;
}

int run_application(const LaunchOptions& options, const platform::AppPaths& paths,
                    const lib::TerminationSignals& signals) {
  ActivityLogSettings log_settings;
  log_settings.data_root = paths.data_root;
  log_settings.threshold = options.log_activities ? ActivityLogLevel::debug : ActivityLogLevel::info;

  lib::SetupSettings settings;
  settings.paths = paths;
  settings.activity_logger = ActivityLogger::create(std::move(log_settings));
  auto setup = lib::run_setup_hook(std::move(settings));
  if (!setup) {
    spdlog::error("start-up failed: {} ({})", setup.error().message, setup.error().code);
    return report_failure(setup.error());
  }
  if (std::holds_alternative<single_instance::HandedOver>(*setup)) {
    spdlog::info("another instance is running; activation handed over to it");
    return kExitSuccess;
  }
  std::unique_ptr<lib::RunningApplication> running =
      std::move(std::get<std::unique_ptr<lib::RunningApplication>>(*setup));

  const int received = signals.wait();
  spdlog::info("signal {} received; shutting down", received);
  running->shutdown();
  spdlog::info("application stopped");
  return kExitSuccess;
}

}  // namespace

int run_process_entry(std::span<const std::string_view> arguments,
                      const platform::Environment& environment) {
  auto options = parse_launch_options(arguments);
  if (!options) return report_failure(options.error(), kExitInvalidArguments);

  switch (options->action) {
    case LaunchAction::help:
      return print_help();
    case LaunchAction::run:
    case LaunchAction::doctor:
    case LaunchAction::dump_database:
    case LaunchAction::dump_capabilities:
      break;
  }

  // Before any thread starts, so that every thread inherits the blocked signals.
  std::optional<lib::TerminationSignals> signals;
  if (options->action == LaunchAction::run) signals.emplace();

  auto resolved = platform::resolve_app_paths(environment);
  if (!resolved) return report_failure(resolved.error());
  // Read-only: no workspace and no text log.
  if (options->action == LaunchAction::doctor) {
    if (auto printed = print_doctor_report(*resolved, stdout); !printed) {
      return report_failure(printed.error());
    }
    return kExitSuccess;
  }

  std::optional<IsolatedWorkspace> workspace;
  std::optional<WorkspaceKind> kind = requested_workspace(*options);
  // The manifest dump builds a throw-away registry: its journal never touches the user's data.
  if (!kind && options->action == LaunchAction::dump_capabilities) {
    kind = WorkspaceKind::development_preview;
  }
  if (kind) {
    auto made = IsolatedWorkspace::create(*resolved, *kind);
    if (!made) return report_failure(made.error());
    workspace.emplace(std::move(*made));
  }
  const platform::AppPaths& paths = workspace ? workspace->paths() : *resolved;

  const std::optional<std::string> spdlog_level = environment.get("SPDLOG_LEVEL");
  const ActivityLogLevel text_level = choose_text_log_level(
      *options, spdlog_level ? std::optional<std::string_view>(*spdlog_level) : std::nullopt);
  if (auto opened = init_text_log(paths.log_dir, text_level); !opened) {
    return report_failure(opened.error());
  }

  if (options->action == LaunchAction::dump_capabilities) {
    return print_capability_manifest(paths);
  }
  if (options->action == LaunchAction::dump_database) {
    if (auto printed = print_database_dump(paths, workspace.has_value(), stdout); !printed) {
      spdlog::error("database dump failed: {} ({})", printed.error().message, printed.error().code);
      return report_failure(printed.error());
    }
    return kExitSuccess;
  }
  return run_application(*options, paths, *signals);
}

}  // namespace vask::launch
