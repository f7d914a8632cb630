#include "data/store/conversation/conversation_sessions.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "data/store/conversation/conversation_binding.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kEntity = "chat_session";

const std::string kSelectOne =
    "SELECT " + std::string(kChatSessionColumns) + " FROM chat_sessions WHERE session_id=?1";

const std::string kSelectList =
    "SELECT " + std::string(kChatSessionColumns) +
    " FROM chat_sessions WHERE (?1=1 OR archived_at_ms IS NULL) AND NOT EXISTS(SELECT 1 FROM "
    "recoverable_chat_deletions d WHERE d.session_id=chat_sessions.session_id) "
    "ORDER BY updated_at_ms DESC,session_id";

}  // namespace

SqlResult<ChatSessionRecord> chat_session_row(const Statement& row) {
  using Text = std::optional<std::string>;
  using Count = std::optional<std::int64_t>;
  // The binding decides the routing mode, and is checked before the other columns are read.
  auto binding = read_columns<Text, Text>(row, 5);
  if (!binding) return std::unexpected(std::move(binding.error()));
  ChatSessionRecord record;
  std::tie(record.provider_id, record.model_id) = std::move(*binding);
  auto mode = chat_routing_mode_from_binding(record.provider_id, record.model_id);
  if (!mode) return std::unexpected(sql_decode_error(mode.error()));
  record.routing_mode = *mode;

  auto head = read_columns<std::string, Text, std::string, std::string, std::int64_t>(row, 0);
  if (!head) return std::unexpected(std::move(head.error()));
  auto tail = read_columns<Count, Count, std::int64_t, std::int64_t>(row, 7);
  if (!tail) return std::unexpected(std::move(tail.error()));
  std::int64_t custom_name = 0;
  std::tie(record.id, record.project_id, record.title, record.title_source, custom_name) =
      std::move(*head);
  Count limit;
  std::tie(limit, record.archived_at_ms, record.created_at_ms, record.updated_at_ms) =
      std::move(*tail);
  if (limit) {
    if (*limit < 0 || *limit > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(
          SqlError::conversion(7, "INTEGER", "value is outside the unsigned 32-bit range"));
    }
    record.context_limit_tokens = static_cast<std::uint32_t>(*limit);
  }
  record.custom_name = custom_name != 0;
  return record;
}

std::expected<ChatSessionRecord, NativeDataError> select_chat_session(Connection& connection,
                                                                      std::string_view session_id) {
  auto record = query_single_row(connection, kSelectOne, chat_session_row, session_id);
  if (record) return std::move(*record);
  if (record.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found(kEntity));
  }
  return std::unexpected(record.error().storage());
}

std::expected<ChatSessionRecord, NativeDataError> get_chat_session(const DataStore& store,
                                                                   std::string_view session_id) {
  auto id = validate_entity_id(session_id, "chat_", kEntity, "sessionId");
  if (!id) return std::unexpected(std::move(id.error()));
  return with_connection(
      store, [&](Connection& connection) { return select_chat_session(connection, *id); });
}

std::expected<std::vector<ChatSessionRecord>, NativeDataError> list_chat_sessions(
    const DataStore& store, bool include_archived) {
  return with_connection(
      store,
      [&](Connection& connection)
          -> std::expected<std::vector<ChatSessionRecord>, NativeDataError> {
        SqlResult<Statement> statement = connection.prepare(kSelectList);
        if (!statement) return std::unexpected(statement.error().storage());
        if (SqlStatus bound = statement->bind_all(std::int64_t{include_archived ? 1 : 0}); !bound) {
          return std::unexpected(bound.error().storage());
        }
        return collect_rows(*statement, chat_session_row);
      });
}

}  // namespace vask::data::store
