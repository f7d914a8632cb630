#include "lib/application_commands.hpp"

#include "activity/commands/activity_commands.hpp"
#include "agents/commands/agent_commands.hpp"
#include "attachments/commands/attachment_commands.hpp"
#include "commands/cloud_commands.hpp"
#include "data/commands/chat_commands.hpp"
#include "data/commands/project_commands.hpp"
#include "data/commands/settings_commands.hpp"
#include "data/workflow_store/activity_list.hpp"
#include "desktop/command.hpp"
#include "foundation/record.hpp"
#include "internal_memory/commands/memory_commands.hpp"
#include "lib/internal/ambient_mod_budget.hpp"
#include "lib/internal/native_runtime_status.hpp"
#include "model_supply/model_commands.hpp"
#include "projects/commands/ask_project_documents.hpp"
#include "turns/commands/queue_commands.hpp"
#include "turns/commands/turn_commands.hpp"
#include "turns/pipeline/session_explicit_tags.hpp"

namespace vask::lib {
namespace {

desktop::CommandDefinition get_native_runtime_status_command() {
  return desktop::command(kGetNativeRuntimeStatus, desktop::Execution::synchronous)
      .with(desktop::managed<NativeRuntimeStatusCell>("status"))
      .runs([](const desktop::Invocation&, NativeRuntimeStatusCell& status) -> desktop::Answer {
        return foundation::write_json_value(status.current());
      });
}

}  // namespace

std::vector<PermissionSetDefinition> application_permission_sets() {
  std::vector<PermissionSetDefinition> sets = {
      {kEstablishedApplicationCommands,
       {kMainWindow},
       {kGetNativeRuntimeStatus, "list_activity_records", "get_cloud_provider_catalog",
        "sync_cloud_provider_catalog", "connect_cloud_provider", "connect_custom_provider",
        "verify_saved_cloud_provider", "delete_cloud_provider_credential",
        "get_cloud_model_dependencies", "reassign_cloud_model_dependencies", "queue_turn",
        "submit_chat_turn", "clear_queue", "cancel_active_turn", "steer_active_turn",
        "list_explicit_tags"}},
      {kCreateScheduledWorkflowCommands, {kMainWindow}, {}},
      {kQuickLauncherCommands, {kQuickLauncherWindow}, {}},
  };
  std::vector<std::string>& established = sets.front().commands;
  established.insert(established.end(), data::commands::kChatCommandNames.begin(),
                     data::commands::kChatCommandNames.end());
  established.insert(established.end(), data::commands::kProjectCommandNames.begin(),
                     data::commands::kProjectCommandNames.end());
  established.insert(established.end(), data::commands::kArtifactCommandNames.begin(),
                     data::commands::kArtifactCommandNames.end());
  established.insert(established.end(), data::commands::kSettingsCommandNames.begin(),
                     data::commands::kSettingsCommandNames.end());
  established.insert(established.end(), attachments::commands::kAttachmentCommandNames.begin(),
                     attachments::commands::kAttachmentCommandNames.end());
  established.insert(established.end(), projects::commands::kProjectDocumentCommandNames.begin(),
                     projects::commands::kProjectDocumentCommandNames.end());
  established.insert(established.end(), internal_memory::commands::kMemoryCommandNames.begin(),
                     internal_memory::commands::kMemoryCommandNames.end());
  established.insert(established.end(), agents::commands::kAgentCommandNames.begin(),
                     agents::commands::kAgentCommandNames.end());
  for (std::string& name : model_supply::model_command_names()) {
    established.push_back(std::move(name));
  }
  return sets;
}

foundation::Status install_application_commands(desktop::Application& application) {
  if (auto added = application.commands().add(get_native_runtime_status_command()); !added) {
    return added;
  }
  // The activity list holds workflow runs beside chat turns.
  if (auto added = application.commands().add(activity::commands::list_activity_records_command(
          data::store::workflow_store::list_activity_records));
      !added) {
    return added;
  }
  if (auto added = commands::register_cloud_commands(application.commands()); !added) return added;
  if (auto added = model_supply::register_model_commands(application.commands()); !added) {
    return added;
  }
  // The turn commands answer "state not managed" for `runtime` until the turn runtime is built.
  if (auto added = turns::commands::register_turn_commands(application.commands()); !added) return added;
  if (auto added = turns::commands::register_queue_commands(application.commands()); !added) return added;
  if (auto added = turns::pipeline::register_explicit_tag_commands(application.commands()); !added) return added;
  if (auto added = data::commands::register_chat_commands(application.commands()); !added) {
    return added;
  }
  if (auto added = data::commands::register_project_commands(application.commands()); !added) {
    return added;
  }
  if (auto added = data::commands::register_settings_commands(application.commands()); !added) {
    return added;
  }
  if (auto added = attachments::commands::register_attachment_commands(application.commands());
      !added) {
    return added;
  }
  if (auto added = projects::commands::register_project_document_commands(application.commands());
      !added) {
    return added;
  }
  if (auto added = internal_memory::commands::register_internal_memory_commands(
          application.commands());
      !added) {
    return added;
  }
  if (auto added = agents::commands::register_agent_commands(application.commands(),
                                                           store_ambient_mod_budget_check());
      !added) {
    return added;
  }
  for (const PermissionSetDefinition& set : application_permission_sets()) {
    if (auto defined = application.permissions().define(set.name, set.commands); !defined) {
      return defined;
    }
    for (const std::string& window : set.windows) {
      if (auto granted = application.permissions().grant(window, set.name); !granted) {
        return granted;
      }
    }
  }
  return {};
}

}  // namespace vask::lib
