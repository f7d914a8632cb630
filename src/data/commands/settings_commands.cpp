#include "data/commands/settings_commands.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "data/commands/air_gap_switch.hpp"
#include "data/commands/data_command_frame.hpp"
#include "data/commands/profile_sync.hpp"
#include "data/store/conversation/conversation_usage_ledger.hpp"
#include "data/store/profile/profile_store.hpp"
#include "data/store/profile/security_store.hpp"
#include "data/store/providers/connection_listing.hpp"
#include "data/workflow_store/definition_store.hpp"
#include "foundation/record_scalars.hpp"

namespace vask::data::commands {
namespace {

using store::DataStore;

foundation::Result<std::int64_t> read_unix_ms(const foundation::Json& json) {
  return foundation::record_scalars::read_signed(json, std::numeric_limits<std::int64_t>::min(),
                                                 std::numeric_limits<std::int64_t>::max(), "i64");
}

desktop::CommandDefinition set_air_gap_mode_command() {
  return desktop::command("set_air_gap_mode", desktop::Execution::asynchronous)
      .with(request_argument<SetAirGapModeRequest>())
      .with(desktop::managed<DataStore>(kStoreState))
      .with(desktop::managed<visible_browser::VisibleBrowserManager>("browser"))
      .runs([](const desktop::Invocation& call, SetAirGapModeRequest request, DataStore& store,
               visible_browser::VisibleBrowserManager& browser) -> desktop::Answer {
        auto switched = run_blocking(
            call.app,
            [request = std::move(request), clone = store, browser, app = call.app]()
                -> std::expected<AirGapSwitchOutcome, NativeDataError> {
              return switch_air_gap_mode(clone, browser, app, request);
            });
        if (!switched) return error_answer(switched.error());
        return answer(switched->result);
      });
}

desktop::CommandDefinition save_profile_settings_command() {
  return desktop::command("save_profile_settings", desktop::Execution::asynchronous)
      .with(desktop::managed<DataStore>(kStoreState))
      .with(desktop::managed<startup::StartupStore>("startup"))
      .with(request_argument<SaveProfileSettingsRequest>())
      .runs([](const desktop::Invocation& call, DataStore& store, startup::StartupStore& startup,
               SaveProfileSettingsRequest request) -> desktop::Answer {
        return answer(run_blocking(
            call.app, [clone = store, startup = &startup, request = std::move(request)]() {
              return save_profile_settings_and_sync(clone, *startup, request);
            }));
      });
}

desktop::CommandDefinition list_workflows_command() {
  return desktop::command("list_workflows", desktop::Execution::asynchronous)
      .with(desktop::managed<DataStore>(kStoreState))
      .with(desktop::optional_argument("projectId", foundation::record_scalars::read_string))
      .with(optional_flag_argument("includeArchived"))
      .runs([](const desktop::Invocation& call, DataStore& store,
               std::optional<std::string> project_id,
               std::optional<bool> include_archived) -> desktop::Answer {
        return answer(run_blocking(call.app, [clone = store, project_id = std::move(project_id),
                                              include = include_archived.value_or(false)] {
          return store::workflow_store::list_workflows_including_archived(
              store::workflow_store::WorkflowStore(clone), include,
              project_id ? std::optional<std::string_view>(*project_id) : std::nullopt);
        }));
      });
}

}  // namespace

foundation::Status register_settings_commands(desktop::CommandTable& commands) {
  std::vector<desktop::CommandDefinition> definitions;
  definitions.push_back(store_command("get_model_usage_ledger", &store::model_usage_ledger_stats,
                                      desktop::optional_argument("sinceMs", read_unix_ms)));
  definitions.push_back(store_command("get_profile_settings", &store::get_profile_settings));
  definitions.push_back(save_profile_settings_command());
  definitions.push_back(store_command("set_analytics_enabled", &store::set_analytics_enabled,
                                      flag_argument("enabled")));
  definitions.push_back(store_command("list_connections", &store::list_connections));
  definitions.push_back(store_command("get_enterprise_security_status",
                                      &store::get_enterprise_security_status));
  definitions.push_back(set_air_gap_mode_command());
  definitions.push_back(list_workflows_command());
  for (desktop::CommandDefinition& definition : definitions) {
    if (auto added = commands.add(std::move(definition)); !added) return added;
  }
  return {};
}

}  // namespace vask::data::commands
