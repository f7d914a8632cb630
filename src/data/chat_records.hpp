// Chats and their messages as they travel between the conversation store, the data commands, the
// turn engine and the mutation journal, with the requests that create chats, change their context
// and append messages. The records fix shape and types only: lengths, identifiers and whether a
// model selection fits its mode are the conversation store's to check.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "data/enumerations.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::data {

// How a chat is bound to a model: to none, to a local model, or to a cloud provider's model.
enum class ChatSessionRoutingMode { automatic, on_device, cloud };

constexpr auto enum_texts(ChatSessionRoutingMode) {
  using enum ChatSessionRoutingMode;
  return std::to_array<foundation::EnumText<ChatSessionRoutingMode>>(
      {{automatic, "automatic"}, {on_device, "on_device"}, {cloud, "cloud"}});
}

// One chat.
struct ChatSessionRecord {
  std::string id;  // "chat_…"
  std::optional<std::string> project_id;
  std::string title;         // empty exactly while title_source is "untitled"
  std::string title_source;  // "untitled" or "user"
  bool custom_name = false;  // the title came from the user; automatic naming leaves it alone
  ChatSessionRoutingMode routing_mode = ChatSessionRoutingMode::automatic;  // derived on reading
  std::optional<std::string> provider_id;  // set only for cloud
  std::optional<std::string> model_id;
  std::optional<std::uint32_t> context_limit_tokens;  // the chat's own limit, when it has one
  std::optional<std::int64_t> archived_at_ms;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;

  friend bool operator==(const ChatSessionRecord&, const ChatSessionRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ChatSessionRecord;
    return open_record("ChatSessionRecord",
                       required(&T::id, "id"),
                       optional(&T::project_id, "projectId"),
                       required(&T::title, "title"),
                       required(&T::title_source, "titleSource"),
                       required(&T::custom_name, "customName"),
                       required(&T::routing_mode, "routingMode"),
                       optional(&T::provider_id, "providerId"),
                       optional(&T::model_id, "modelId"),
                       optional(&T::context_limit_tokens, "contextLimitTokens"),
                       optional(&T::archived_at_ms, "archivedAtMs"),
                       required(&T::created_at_ms, "createdAtMs"),
                       required(&T::updated_at_ms, "updatedAtMs"));
  }
};

// One message of a chat.
struct ChatMessageRecord {
  std::string message_id;  // "message_…"
  std::string session_id;
  std::optional<std::string> turn_id;
  MessageRole role = MessageRole::user;
  std::string content;
  std::optional<std::string> provider_id;
  std::optional<std::string> model_id;
  // Any JSON value, normally an object; the key must be present, null is kept as null.
  foundation::Json metadata = foundation::Json::object();
  std::string content_digest;  // SHA-256 of content, lower-case hexadecimal
  std::int64_t created_at_ms = 0;

  friend bool operator==(const ChatMessageRecord&, const ChatMessageRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ChatMessageRecord;
    return open_record("ChatMessageRecord",
                       required(&T::message_id, "messageId"),
                       required(&T::session_id, "sessionId"),
                       optional(&T::turn_id, "turnId"),
                       required(&T::role, "role"),
                       required(&T::content, "content"),
                       optional(&T::provider_id, "providerId"),
                       optional(&T::model_id, "modelId"),
                       required(&T::metadata, "metadata"),
                       required(&T::content_digest, "contentDigest"),
                       required(&T::created_at_ms, "createdAtMs"));
  }
};

// The model choice the interface sends when it configures a chat; keys it does not declare are
// refused.
struct ChatSessionModelSelection {
  ChatSessionRoutingMode mode = ChatSessionRoutingMode::automatic;
  std::optional<std::string> provider_id;
  std::optional<std::string> model_id;

  friend bool operator==(const ChatSessionModelSelection&,
                         const ChatSessionModelSelection&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ChatSessionModelSelection;
    return closed_record("ChatSessionModelSelection",
                         required(&T::mode, "mode"),
                         optional(&T::provider_id, "providerId"),
                         optional(&T::model_id, "modelId"));
  }
};

// A chat whose deletion is staged and can still be undone.
struct RecoverableChatDeletionRecord {
  ChatSessionRecord session;  // as it was when the deletion was staged
  std::int64_t deleted_at_ms = 0;
  std::int64_t purge_after_ms = 0;

  friend bool operator==(const RecoverableChatDeletionRecord&,
                         const RecoverableChatDeletionRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RecoverableChatDeletionRecord;
    return open_record("RecoverableChatDeletionRecord",
                       required(&T::session, "session"),
                       required(&T::deleted_at_ms, "deletedAtMs"),
                       required(&T::purge_after_ms, "purgeAfterMs"));
  }
};

// The argument of append_chat_message. Read it with read_append_chat_message_request, which also
// refuses a metadata value that is not an object.
struct AppendChatMessageRequest {
  std::string operation_id;
  std::optional<std::string> message_id;  // absent: the store derives it from operation_id
  std::string session_id;
  std::optional<std::string> turn_id;
  MessageRole role = MessageRole::user;
  std::string content;
  std::optional<std::string> provider_id;
  std::optional<std::string> model_id;
  foundation::Json metadata = foundation::Json::object();

  friend bool operator==(const AppendChatMessageRequest&,
                         const AppendChatMessageRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AppendChatMessageRequest;
    return closed_record("AppendChatMessageRequest",
                         required(&T::operation_id, "operationId"),
                         optional(&T::message_id, "messageId"),
                         required(&T::session_id, "sessionId"),
                         optional(&T::turn_id, "turnId"),
                         required(&T::role, "role"),
                         required(&T::content, "content"),
                         optional(&T::provider_id, "providerId"),
                         optional(&T::model_id, "modelId"),
                         defaulted(&T::metadata, "metadata"));
  }
};

// Reads the request by its field list, then refuses a metadata value that is not a JSON object
// (null included) with the reader's "invalid type" error. Absent metadata is an empty object.
foundation::Result<AppendChatMessageRequest> read_append_chat_message_request(
    const foundation::Json& json);

// The argument of create_chat_session.
struct CreateChatSessionRequest {
  std::string operation_id;
  std::optional<std::string> project_id;
  std::optional<std::string> title;  // absent: the chat starts untitled
  std::optional<std::string> provider_id;
  std::optional<std::string> model_id;

  friend bool operator==(const CreateChatSessionRequest&,
                         const CreateChatSessionRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CreateChatSessionRequest;
    return closed_record("CreateChatSessionRequest",
                         required(&T::operation_id, "operationId"),
                         optional(&T::project_id, "projectId"),
                         optional(&T::title, "title"),
                         optional(&T::provider_id, "providerId"),
                         optional(&T::model_id, "modelId"));
  }
};

// The argument of create_chat_session_with_context.
struct CreateConfiguredChatSessionRequest {
  std::string operation_id;
  std::optional<std::string> project_id;
  std::optional<std::string> title;
  ChatSessionModelSelection model_selection;

  friend bool operator==(const CreateConfiguredChatSessionRequest&,
                         const CreateConfiguredChatSessionRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CreateConfiguredChatSessionRequest;
    return closed_record("CreateConfiguredChatSessionRequest",
                         required(&T::operation_id, "operationId"),
                         optional(&T::project_id, "projectId"),
                         optional(&T::title, "title"),
                         required(&T::model_selection, "modelSelection"));
  }
};

// The argument of update_chat_session_context: the chat's project, model and limit after the
// change. An absent project or limit removes it; an absent title keeps the current one.
struct UpdateChatSessionContextRequest {
  std::string operation_id;
  std::string session_id;
  std::optional<std::string> project_id;
  std::optional<std::string> title;
  ChatSessionModelSelection model_selection;
  std::optional<std::uint32_t> context_limit_tokens;

  friend bool operator==(const UpdateChatSessionContextRequest&,
                         const UpdateChatSessionContextRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = UpdateChatSessionContextRequest;
    return closed_record("UpdateChatSessionContextRequest",
                         required(&T::operation_id, "operationId"),
                         required(&T::session_id, "sessionId"),
                         optional(&T::project_id, "projectId"),
                         optional(&T::title, "title"),
                         required(&T::model_selection, "modelSelection"),
                         optional(&T::context_limit_tokens, "contextLimitTokens"));
  }
};

}  // namespace vask::data
