// The journaled writes that create chats and change their context and title. Each runs under the
// store's write lock in one transaction with its journal row: the same operation id with the same
// request replays the first result, with another request it is "data_operation_conflict".
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "data/chat_records.hpp"
#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/store/conversation/conversation_binding.hpp"
#include "data/store/data_store.hpp"
#include "foundation/record.hpp"

namespace vask::data::store {

using ChatSessionOutcome = std::expected<MutationResult<ChatSessionRecord>, NativeDataError>;

// The argument of rename_chat_session.
struct RenameChatSessionRequest {
  std::string operation_id;
  std::string session_id;
  std::string title;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RenameChatSessionRequest;
    return closed_record("RenameChatSessionRequest", required(&T::operation_id, "operationId"),
                         required(&T::session_id, "sessionId"), required(&T::title, "title"));
  }
};

// Creates a chat (journal operation "chat_session.create") whose id is derived from the operation
// id alone, bound to the built-in assistant agent. Checks, in order: operation id, title (1 to 160
// characters), provider (120) and model (240) ids, their pair against `pinned_catalog`, project id
// ("project_" prefix); then, inside the transaction, that the project exists ("data_not_found" for
// "project"). A given title makes the chat user-titled; none leaves it untitled.
ChatSessionOutcome create_chat_session(const DataStore& store, CreateChatSessionRequest request,
                                       ProviderCatalog pinned_catalog);

// Creates a chat from a model choice. A cloud choice must name a provider of `effective_catalog`
// ("cloud_model_provider_invalid") and one of its models ("cloud_model_identity_invalid"). An
// operation id already in the journal is answered by the journal before the catalog is consulted,
// so a committed request replays after the catalog changed. Then as create_chat_session.
ChatSessionOutcome create_configured_chat_session(const DataStore& store,
                                                  CreateConfiguredChatSessionRequest request,
                                                  ProviderCatalog effective_catalog);

// Replaces a chat's project, binding and context limit ("chat_session.context.update"); a given
// title also makes the chat user-titled, an absent one keeps the title. The limit must lie in
// 2048..2000000. Catalog and replay as create_configured_chat_session. "data_not_found" for
// "chat_session" when the chat does not exist.
ChatSessionOutcome update_chat_session_context(const DataStore& store,
                                               UpdateChatSessionContextRequest request,
                                               ProviderCatalog effective_catalog);

// Sets the user's title ("chat_session.rename"): trimmed, 1 to 160 characters; marks the chat
// user-named so automatic naming leaves it alone. "data_not_found" for a missing chat.
ChatSessionOutcome rename_chat_session(const DataStore& store, RenameChatSessionRequest request);

// Sets a generated title ("chat_session.automatic_name") unless the user named the chat; either
// way returns the chat as it then is and journals that record.
ChatSessionOutcome name_chat_session_automatically(const DataStore& store,
                                                   std::string_view operation_id,
                                                   std::string_view session_id,
                                                   std::string_view title);

}  // namespace vask::data::store
