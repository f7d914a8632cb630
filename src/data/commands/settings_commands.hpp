// The settings and security commands of the main window: the usage ledger, the profile and the
// analytics consent, the connections, the enterprise security status and the air-gap switch.
// Each but save_profile_settings and set_air_gap_mode is one store call in the data command frame.
#pragma once

#include <array>
#include <string_view>

#include "desktop/command_table.hpp"
#include "foundation/error.hpp"

namespace vask::data::commands {

inline constexpr std::array<std::string_view, 8> kSettingsCommandNames = {
    "get_model_usage_ledger", "get_profile_settings", "save_profile_settings",
    "set_analytics_enabled",  "list_connections",     "get_enterprise_security_status",
    "set_air_gap_mode",       "list_workflows"};

// Adds the commands of kSettingsCommandNames, each taking the managed DataStore ("store"):
// - get_model_usage_ledger (`sinceMs`, optional integer): ModelUsageLedgerStats;
// - get_profile_settings, set_analytics_enabled (`enabled`, required flag): ProfileSettings;
// - save_profile_settings (the managed StartupStore "startup", then `request`):
//   save_profile_settings_and_sync, a MutationResult of ProfileSettings;
// - list_connections: array of ConnectionRecord; get_enterprise_security_status;
// - set_air_gap_mode (`request`, then the managed VisibleBrowserManager "browser"): the
//   switch_air_gap_mode result, a MutationResult of EnterpriseSecurityStatus. On success it
//   first sends kAirGapModeChangedEvent to every window with the status read back;
// - list_workflows (`projectId`, optional text; `includeArchived`, optional flag, absent or null
//   false): array of WorkflowRecord, without workflows whose deletion is staged.
// Errors: the table's "command_exists".
foundation::Status register_settings_commands(desktop::CommandTable& commands);

}  // namespace vask::data::commands
