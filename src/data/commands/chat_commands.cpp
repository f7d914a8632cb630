#include "data/commands/chat_commands.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/commands/data_command_frame.hpp"
#include "data/store/conversation/conversation_deletion.hpp"
#include "data/store/conversation/conversation_messages.hpp"
#include "data/store/conversation/conversation_session_writes.hpp"
#include "data/store/conversation/conversation_sessions.hpp"
#include "data/store/providers/provider_store.hpp"
#include "provider_catalog/built_in_providers.hpp"

namespace vask::data::commands {
namespace {

using provider_catalog::CloudProviderDescriptor;
using store::DataStore;
using store::ProviderCatalog;

// The built-in provider table as owned descriptors, made once.
const std::vector<CloudProviderDescriptor>& built_in_catalog() {
  static const std::vector<CloudProviderDescriptor> catalog = [] {
    std::vector<CloudProviderDescriptor> table;
    for (const auto& entry : provider_catalog::built_in_providers()) {
      table.push_back(provider_catalog::to_cloud_provider_descriptor(entry));
    }
    return table;
  }();
  return catalog;
}

// Runs `write` with the catalog a model choice is checked against: the effective catalog (built-in,
// signed remote and custom providers) for a cloud choice, the built-in table otherwise, where no
// provider is looked up.
template <class Write>
store::ChatSessionOutcome with_selection_catalog(const DataStore& store,
                                                 const ChatSessionModelSelection& selection,
                                                 Write write) {
  if (selection.mode != ChatSessionRoutingMode::cloud) {
    return write(ProviderCatalog(built_in_catalog()));
  }
  auto effective = store::provider_store::effective_cloud_provider_catalog(store);
  if (!effective) return std::unexpected(std::move(effective.error()));
  return write(ProviderCatalog(*effective));
}

}  // namespace

foundation::Status register_chat_commands(desktop::CommandTable& commands) {
  std::vector<desktop::CommandDefinition> definitions;
  definitions.push_back(store_command(
      "list_chat_sessions",
      [](const DataStore& store, std::optional<bool> include_archived) {
        return store::list_chat_sessions(store, include_archived.value_or(false));
      },
      optional_flag_argument("includeArchived")));
  definitions.push_back(store_command(
      "list_chat_messages",
      [](const DataStore& store, std::string session_id) {
        return store::list_chat_messages(store, session_id);
      },
      desktop::string_argument("sessionId")));
  definitions.push_back(store_command(
      "create_chat_session",
      [](const DataStore& store, CreateChatSessionRequest request) {
        return store::create_chat_session(store, std::move(request), built_in_catalog());
      },
      request_argument<CreateChatSessionRequest>()));
  definitions.push_back(store_command(
      "create_chat_session_with_context",
      [](const DataStore& store, CreateConfiguredChatSessionRequest request) {
        return with_selection_catalog(store, request.model_selection, [&](ProviderCatalog catalog) {
          return store::create_configured_chat_session(store, std::move(request), catalog);
        });
      },
      request_argument<CreateConfiguredChatSessionRequest>()));
  definitions.push_back(request_command("rename_chat_session", &store::rename_chat_session));
  definitions.push_back(store_command(
      "update_chat_session_context",
      [](const DataStore& store, UpdateChatSessionContextRequest request) {
        return with_selection_catalog(store, request.model_selection, [&](ProviderCatalog catalog) {
          return store::update_chat_session_context(store, std::move(request), catalog);
        });
      },
      request_argument<UpdateChatSessionContextRequest>()));
  definitions.push_back(request_command("archive_chat_session", &store::archive_chat_session));
  definitions.push_back(
      store_command("append_chat_message", &store::append_chat_message,
                    desktop::argument("request", read_append_chat_message_request)));
  definitions.push_back(
      request_command("stage_chat_session_deletion", &store::stage_chat_session_deletion));
  definitions.push_back(
      request_command("undo_chat_session_deletion", &store::undo_chat_session_deletion));
  definitions.push_back(
      request_command("commit_chat_session_deletion", &store::commit_chat_session_deletion));
  definitions.push_back(
      store_command("list_recoverable_chat_deletions", &store::list_recoverable_chat_deletions));
  for (desktop::CommandDefinition& definition : definitions) {
    if (auto added = commands.add(std::move(definition)); !added) return added;
  }
  return {};
}

}  // namespace vask::data::commands
