#include "data/store/conversation/conversation_session_writes.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "data/store/conversation/conversation_sessions.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/mutation_replay.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/general_assistant.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kEntity = "chat_session";
constexpr std::size_t kTitleMaxChars = 160;
constexpr std::uint32_t kMinContextLimit = 2048;
constexpr std::uint32_t kMaxContextLimit = 2000000;

using Text = std::optional<std::string>;

foundation::Json json_or_null(const Text& text) {
  return text ? foundation::Json(*text) : foundation::Json(nullptr);
}

std::expected<Text, NativeDataError> optional_title(const Text& title) {
  if (!title) return Text();
  auto normalized = normalize_required(*title, kTitleMaxChars, kEntity, "title");
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  return Text(std::move(*normalized));
}

std::expected<Text, NativeDataError> optional_project(const Text& project_id) {
  if (!project_id) return Text();
  auto normalized = validate_entity_id(*project_id, "project_", kEntity, "projectId");
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  return Text(std::move(*normalized));
}

std::expected<void, NativeDataError> require_project(Connection& connection,
                                                     const Text& project_id) {
  if (!project_id) return {};
  return require_exists(connection, "projects", "project_id", *project_id, "project");
}

template <class... Params>
std::expected<void, NativeDataError> execute(Connection& connection, std::string_view sql,
                                             const Params&... params) {
  auto ran = execute_counted(connection, sql, params...);
  if (!ran) return std::unexpected(std::move(ran.error()));
  return {};
}

// Whether `operation_id` already has a journal row (verified against its digest).
std::expected<bool, NativeDataError> is_committed(const DataStore& store,
                                                  std::string_view operation_id) {
  return with_connection(store,
                         [&](Connection& connection) -> std::expected<bool, NativeDataError> {
                           auto row = read_committed_mutation(connection, operation_id);
                           if (!row) return std::unexpected(std::move(row.error()));
                           return row->has_value();
                         });
}

// The catalog check of a configured write: a cloud pair must be offered by `catalog`.
std::expected<void, NativeDataError> require_offered(const ChatModelBinding& binding,
                                                     ProviderCatalog catalog) {
  if (!binding.provider_id || !binding.model_id) return {};
  const auto entry = std::ranges::find(catalog, *binding.provider_id,
                                       &provider_catalog::CloudProviderDescriptor::provider_id);
  if (entry == catalog.end()) {
    return std::unexpected(
        NativeDataError::make("cloud_model_provider_invalid", "unknown cloud service"));
  }
  if (!entry->model(*binding.model_id)) {
    return std::unexpected(NativeDataError::make(
        "cloud_model_identity_invalid", "the model does not belong to the selected cloud service"));
  }
  return {};
}

// The selection of a configured write: checked against `catalog` unless the operation id is
// already journaled, in which case the journal decides between replay and conflict.
std::expected<ChatModelBinding, NativeDataError> configured_binding(
    const DataStore& store, ChatSessionModelSelection selection, std::string_view operation_id,
    ProviderCatalog catalog) {
  auto shape = normalize_chat_model_selection(selection, std::nullopt);
  if (!shape) return std::unexpected(std::move(shape.error()));
  auto id = validate_operation_id(operation_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto committed = is_committed(store, *id);
  if (!committed) return std::unexpected(std::move(committed.error()));
  if (*committed) return shape;
  auto binding = normalize_chat_model_selection(std::move(selection), catalog);
  if (!binding) return std::unexpected(std::move(binding.error()));
  if (auto offered = require_offered(*binding, catalog); !offered) {
    return std::unexpected(std::move(offered.error()));
  }
  return binding;
}

ChatSessionOutcome create_with_binding(const DataStore& store, std::string_view raw_operation_id,
                                       const Text& raw_project_id, const Text& raw_title,
                                       const ChatModelBinding& binding) {
  auto operation_id = validate_operation_id(raw_operation_id);
  if (!operation_id) return std::unexpected(std::move(operation_id.error()));
  auto title = optional_title(raw_title);
  if (!title) return std::unexpected(std::move(title.error()));
  auto project_id = optional_project(raw_project_id);
  if (!project_id) return std::unexpected(std::move(project_id.error()));

  foundation::Json request = {{"projectId", json_or_null(*project_id)},
                              {"title", json_or_null(*title)},
                              {"providerId", json_or_null(binding.provider_id)},
                              {"modelId", json_or_null(binding.model_id)}};
  return mutate<ChatSessionRecord>(
      store, *operation_id, "chat_session.create", kEntity, request,
      [&](const MutationContext& context) -> std::expected<ChatSessionRecord, NativeDataError> {
        if (auto found = require_project(context.connection, *project_id); !found) {
          return std::unexpected(std::move(found.error()));
        }
        const bool titled = title->has_value();
        auto inserted = execute(
            context.connection,
            "INSERT INTO chat_sessions(session_id,project_id,title,title_source,custom_name,"
            "provider_id,model_id,created_at_ms,updated_at_ms) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?8)",
            context.entity_id, *project_id, std::string_view(titled ? **title : ""),
            std::string_view(titled ? "user" : "untitled"), std::int64_t{titled ? 1 : 0},
            binding.provider_id, binding.model_id, context.now_ms);
        if (inserted) {
          inserted = execute(context.connection,
                             "INSERT INTO chat_session_agents(session_id,agent_id,updated_at_ms) "
                             "VALUES(?1,?2,?3)",
                             context.entity_id, kGeneralAssistantId, context.now_ms);
        }
        if (!inserted) return std::unexpected(std::move(inserted.error()));
        return select_chat_session(context.connection, context.entity_id);
      });
}

// The validated (operation id, session id, title) of both title writes.
struct TitleInput {
  std::string operation_id;
  std::string session_id;
  std::string title;
};

std::expected<TitleInput, NativeDataError> title_input(std::string_view operation_id,
                                                       std::string_view session_id,
                                                       std::string_view title) {
  TitleInput input;
  auto op = validate_operation_id(operation_id);
  if (!op) return std::unexpected(std::move(op.error()));
  auto session = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!session) return std::unexpected(std::move(session.error()));
  auto normalized = normalize_required(title, kTitleMaxChars, kEntity, "title");
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  return TitleInput{std::move(*op), std::move(*session), std::move(*normalized)};
}

}  // namespace

ChatSessionOutcome create_chat_session(const DataStore& store, CreateChatSessionRequest request,
                                       ProviderCatalog pinned_catalog) {
  if (auto op = validate_operation_id(request.operation_id); !op) {
    return std::unexpected(std::move(op.error()));
  }
  if (auto title = optional_title(request.title); !title) {
    return std::unexpected(std::move(title.error()));
  }
  ChatModelBinding binding;
  if (request.provider_id) {
    auto provider = normalize_identifier(*request.provider_id, 120, kEntity, "providerId");
    if (!provider) return std::unexpected(std::move(provider.error()));
    binding.provider_id = std::move(*provider);
  }
  if (request.model_id) {
    auto model = normalize_identifier(*request.model_id, 240, kEntity, "modelId");
    if (!model) return std::unexpected(std::move(model.error()));
    binding.model_id = std::move(*model);
  }
  auto checked = normalize_chat_model_binding(std::move(binding), pinned_catalog);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return create_with_binding(store, request.operation_id, request.project_id, request.title,
                             *checked);
}

ChatSessionOutcome create_configured_chat_session(const DataStore& store,
                                                  CreateConfiguredChatSessionRequest request,
                                                  ProviderCatalog effective_catalog) {
  auto binding = configured_binding(store, std::move(request.model_selection), request.operation_id,
                                    effective_catalog);
  if (!binding) return std::unexpected(std::move(binding.error()));
  return create_with_binding(store, request.operation_id, request.project_id, request.title,
                             *binding);
}

ChatSessionOutcome update_chat_session_context(const DataStore& store,
                                               UpdateChatSessionContextRequest request,
                                               ProviderCatalog effective_catalog) {
  auto operation_id = validate_operation_id(request.operation_id);
  if (!operation_id) return std::unexpected(std::move(operation_id.error()));
  auto session_id = validate_entity_id(request.session_id, "chat_", kEntity, "sessionId");
  if (!session_id) return std::unexpected(std::move(session_id.error()));
  auto project_id = optional_project(request.project_id);
  if (!project_id) return std::unexpected(std::move(project_id.error()));
  auto title = optional_title(request.title);
  if (!title) return std::unexpected(std::move(title.error()));
  auto binding = configured_binding(store, std::move(request.model_selection), *operation_id,
                                    effective_catalog);
  if (!binding) return std::unexpected(std::move(binding.error()));
  const auto limit = request.context_limit_tokens;
  if (limit && (*limit < kMinContextLimit || *limit > kMaxContextLimit)) {
    return std::unexpected(
        NativeDataError::field(kDataInvalidField, kEntity, "contextLimitTokens",
                               "context limit must be between 2048 and 2000000 tokens"));
  }
  const std::optional<std::int64_t> stored_limit =
      limit ? std::optional<std::int64_t>(*limit) : std::nullopt;

  foundation::Json request_value = {
      {"sessionId", *session_id},
      {"projectId", json_or_null(*project_id)},
      {"title", json_or_null(*title)},
      {"providerId", json_or_null(binding->provider_id)},
      {"modelId", json_or_null(binding->model_id)},
      {"contextLimitTokens", limit ? foundation::Json(*limit) : foundation::Json(nullptr)}};
  return mutate_existing<ChatSessionRecord>(
      store, *operation_id, "chat_session.context.update", kEntity, *session_id, request_value,
      [&](const MutationContext& context) -> std::expected<ChatSessionRecord, NativeDataError> {
        if (auto found = require_project(context.connection, *project_id); !found) {
          return std::unexpected(std::move(found.error()));
        }
        auto updated =
            update_one(context.connection,
                       "UPDATE chat_sessions SET project_id=?2,provider_id=?3,model_id=?4,"
                       "context_limit_tokens=?5,title=CASE WHEN ?6 IS NULL THEN title ELSE ?6 END,"
                       "title_source=CASE WHEN ?6 IS NULL THEN title_source ELSE 'user' END,"
                       "custom_name=CASE WHEN ?6 IS NULL THEN custom_name ELSE 1 END,"
                       "updated_at_ms=?7 WHERE session_id=?1",
                       kEntity, *session_id, *project_id, binding->provider_id, binding->model_id,
                       stored_limit, *title, context.now_ms);
        if (!updated) return std::unexpected(std::move(updated.error()));
        return select_chat_session(context.connection, *session_id);
      });
}

ChatSessionOutcome rename_chat_session(const DataStore& store, RenameChatSessionRequest request) {
  auto input = title_input(request.operation_id, request.session_id, request.title);
  if (!input) return std::unexpected(std::move(input.error()));
  foundation::Json request_value = {{"sessionId", input->session_id}, {"title", input->title}};
  return mutate_existing<ChatSessionRecord>(
      store, input->operation_id, "chat_session.rename", kEntity, input->session_id, request_value,
      [&](const MutationContext& context) -> std::expected<ChatSessionRecord, NativeDataError> {
        auto updated = update_one(context.connection,
                                  "UPDATE chat_sessions SET title=?2,title_source='user',"
                                  "custom_name=1,updated_at_ms=?3 WHERE session_id=?1",
                                  kEntity, input->session_id, input->title, context.now_ms);
        if (!updated) return std::unexpected(std::move(updated.error()));
        return select_chat_session(context.connection, input->session_id);
      });
}

ChatSessionOutcome name_chat_session_automatically(const DataStore& store,
                                                   std::string_view operation_id,
                                                   std::string_view session_id,
                                                   std::string_view title) {
  auto input = title_input(operation_id, session_id, title);
  if (!input) return std::unexpected(std::move(input.error()));
  foundation::Json request_value = {{"sessionId", input->session_id}, {"title", input->title}};
  return mutate_existing<ChatSessionRecord>(
      store, input->operation_id, "chat_session.automatic_name", kEntity, input->session_id,
      request_value,
      [&](const MutationContext& context) -> std::expected<ChatSessionRecord, NativeDataError> {
        auto updated = execute(context.connection,
                               "UPDATE chat_sessions SET title=?2,title_source='user',"
                               "custom_name=0,updated_at_ms=?3 "
                               "WHERE session_id=?1 AND custom_name=0",
                               input->session_id, input->title, context.now_ms);
        if (!updated) return std::unexpected(std::move(updated.error()));
        return select_chat_session(context.connection, input->session_id);
      });
}

}  // namespace vask::data::store
