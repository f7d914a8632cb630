#include "data/store/conversation/conversation_messages.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "data/decode_json.hpp"
#include "data/enumerations.hpp"
#include "data/provenance.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record_enum.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kEntity = "chat_message";
constexpr std::size_t kContentMaxChars = 1'000'000;

constexpr std::string_view kMessageColumns =
    "message_id,session_id,turn_id,role,content,provider_id,model_id,metadata_json,"
    "content_digest,created_at_ms";

using Text = std::optional<std::string>;

foundation::Json json_or_null(const Text& text) {
  return text ? foundation::Json(*text) : foundation::Json(nullptr);
}

std::expected<Text, NativeDataError> optional_identifier(const Text& text, std::size_t max_chars,
                                                         std::string_view field) {
  if (!text) return Text();
  auto normalized = normalize_identifier(*text, max_chars, kEntity, field);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  return Text(std::move(*normalized));
}

// The chat's binding, for the provenance check.
std::expected<provenance::SessionBinding, NativeDataError> session_binding(
    Connection& connection, std::string_view session_id) {
  auto binding = query_single_row(
      connection, "SELECT provider_id,model_id FROM chat_sessions WHERE session_id=?1",
      [](const Statement& row) {
        return read_record<provenance::SessionBinding>(
            row, &provenance::SessionBinding::provider_id, &provenance::SessionBinding::model_id);
      },
      session_id);
  if (binding) return std::move(*binding);
  if (binding.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found("chat_session"));
  }
  return std::unexpected(binding.error().storage());
}

std::expected<ChatMessageRecord, NativeDataError> select_message(Connection& connection,
                                                                 std::string_view message_id) {
  auto message = query_single_row(
      connection,
      "SELECT " + std::string(kMessageColumns) + " FROM chat_messages WHERE message_id=?1",
      chat_message_row, message_id);
  if (message) return std::move(*message);
  if (message.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found(kEntity));
  }
  return std::unexpected(message.error().storage());
}

}  // namespace

SqlResult<ChatMessageRecord> chat_message_row(const Statement& row) {
  auto columns = read_columns<std::string, std::string, Text, std::string, std::string, Text, Text,
                              std::string, std::string, std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [message_id, session_id, turn_id, role, content, provider_id, model_id, metadata, digest,
         created] = *columns;
  auto parsed_role = parse_message_role(role);
  if (!parsed_role) return std::unexpected(sql_decode_error(parsed_role.error()));
  auto parsed_metadata = decode_json<foundation::Json>(metadata, kEntity, "metadata");
  if (!parsed_metadata) return std::unexpected(sql_decode_error(parsed_metadata.error()));
  ChatMessageRecord record;
  record.message_id = std::move(message_id);
  record.session_id = std::move(session_id);
  record.turn_id = std::move(turn_id);
  record.role = *parsed_role;
  record.content = std::move(content);
  record.provider_id = std::move(provider_id);
  record.model_id = std::move(model_id);
  record.metadata = std::move(*parsed_metadata);
  record.content_digest = std::move(digest);
  record.created_at_ms = created;
  return record;
}

std::expected<MutationResult<ChatMessageRecord>, NativeDataError> append_chat_message(
    const DataStore& store, AppendChatMessageRequest request) {
  auto operation_id = validate_operation_id(request.operation_id);
  if (!operation_id) return std::unexpected(std::move(operation_id.error()));
  auto session_id = validate_entity_id(request.session_id, "chat_", kEntity, "sessionId");
  if (!session_id) return std::unexpected(std::move(session_id.error()));
  Text message_id;
  if (request.message_id) {
    auto given = validate_entity_id(*request.message_id, "message_", kEntity, "messageId");
    if (!given) return std::unexpected(std::move(given.error()));
    message_id = std::move(*given);
  }
  auto turn_id = optional_identifier(request.turn_id, 160, "turnId");
  if (!turn_id) return std::unexpected(std::move(turn_id.error()));
  auto content = normalize_required(request.content, kContentMaxChars, kEntity, "content");
  if (!content) return std::unexpected(std::move(content.error()));
  auto provider_id = optional_identifier(request.provider_id, 120, "providerId");
  if (!provider_id) return std::unexpected(std::move(provider_id.error()));
  auto model_id = optional_identifier(request.model_id, 240, "modelId");
  if (!model_id) return std::unexpected(std::move(model_id.error()));
  // Key order does not matter: the digest and the stored column use canonical text.
  const foundation::Json metadata = std::move(request.metadata);
  const MessageRole role = request.role;

  foundation::Json request_value = {{"messageId", json_or_null(message_id)},
                                    {"sessionId", *session_id},
                                    {"turnId", json_or_null(*turn_id)},
                                    {"role", foundation::enum_text(role)},
                                    {"content", *content},
                                    {"providerId", json_or_null(*provider_id)},
                                    {"modelId", json_or_null(*model_id)},
                                    {"metadata", metadata}};
  const std::string content_digest = foundation::sha256_hex(*content);
  const std::string entity_id =
      message_id ? *message_id : generated_entity_id(kEntity, *operation_id);

  return mutate_existing<ChatMessageRecord>(
      store, *operation_id, "chat_message.append", kEntity, entity_id, request_value,
      [&](const MutationContext& context) -> std::expected<ChatMessageRecord, NativeDataError> {
        Connection& connection = context.connection;
        if (auto found = require_exists(connection, "chat_sessions", "session_id", *session_id,
                                        "chat_session");
            !found) {
          return std::unexpected(std::move(found.error()));
        }
        foundation::Json stored_metadata = metadata;
        if (provenance::needs_response_model_provenance(role, *model_id, metadata)) {
          auto binding = session_binding(connection, *session_id);
          if (!binding) return std::unexpected(std::move(binding.error()));
          auto projected = provenance::project_response_model_provenance(
              *binding, role, *provider_id, *model_id, metadata);
          if (!projected) return std::unexpected(std::move(projected.error()));
          stored_metadata = std::move(*projected);
        }
        const std::string metadata_json = foundation::canonical_json_string(stored_metadata);
        SqlResult<Statement> insert =
            connection.prepare("INSERT INTO chat_messages(" + std::string(kMessageColumns) +
                               ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)");
        if (!insert) return std::unexpected(insert.error().storage());
        SqlStatus done = insert->bind_all(entity_id, *session_id, *turn_id,
                                          foundation::enum_text(role), *content, *provider_id,
                                          *model_id, metadata_json, content_digest, context.now_ms);
        if (done) done = insert->execute();
        if (!done) return std::unexpected(map_constraint(kEntity, done.error()));
        auto touched =
            update_one(connection, "UPDATE chat_sessions SET updated_at_ms=?2 WHERE session_id=?1",
                       "chat_session", *session_id, context.now_ms);
        if (!touched) return std::unexpected(std::move(touched.error()));
        return select_message(connection, entity_id);
      });
}

std::expected<std::vector<ChatMessageRecord>, NativeDataError> list_chat_messages(
    const DataStore& store, std::string_view session_id) {
  auto id = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!id) return std::unexpected(std::move(id.error()));
  return with_connection(
      store,
      [&](Connection& connection)
          -> std::expected<std::vector<ChatMessageRecord>, NativeDataError> {
        if (auto found =
                require_exists(connection, "chat_sessions", "session_id", *id, "chat_session");
            !found) {
          return std::unexpected(std::move(found.error()));
        }
        SqlResult<Statement> statement = connection.prepare(
            "SELECT " + std::string(kMessageColumns) +
            " FROM chat_messages WHERE session_id=?1 ORDER BY created_at_ms,message_id");
        if (!statement) return std::unexpected(statement.error().storage());
        if (SqlStatus bound = statement->bind_all(*id); !bound) {
          return std::unexpected(bound.error().storage());
        }
        return collect_rows(*statement, chat_message_row);
      });
}

}  // namespace vask::data::store
