// The commands the application's windows may call and the permission sets that admit them: one
// table, so that every command registered here is reachable only through a set granted to a window.
#pragma once

#include <string>
#include <vector>

#include "desktop/application.hpp"
#include "foundation/error.hpp"

namespace vask::lib {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kQuickLauncherWindow = "quick-launcher";

inline constexpr const char* kEstablishedApplicationCommands =
    "allow-established-application-commands";
inline constexpr const char* kCreateScheduledWorkflowCommands = "allow-create-scheduled-workflow";
inline constexpr const char* kQuickLauncherCommands = "allow-quick-launcher-commands";

inline constexpr const char* kGetNativeRuntimeStatus = "get_native_runtime_status";

// One permission set: its commands and the windows granted it.
struct PermissionSetDefinition {
  std::string name;
  std::vector<std::string> windows;
  std::vector<std::string> commands;
};

// The permission sets of the application, each with the windows it is granted to: the main
// window's established commands, its own set for creating scheduled workflows, and the quick
// launcher's set, which admits none of the main window's commands.
std::vector<PermissionSetDefinition> application_permission_sets();

// Registers every command of the application in `application` and defines and grants the sets of
// application_permission_sets(). Commands:
// - get_native_runtime_status (synchronous, no arguments): the NativeRuntimeStatus held by the
//   managed NativeRuntimeStatusCell (label "status").
// Requires: called once, before any window calls a command.
// Errors: those of CommandTable::add, PermissionSets::define and PermissionSets::grant.
foundation::Status install_application_commands(desktop::Application& application);

}  // namespace vask::lib
