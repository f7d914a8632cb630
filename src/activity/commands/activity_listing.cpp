#include "activity/commands/activity_listing.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "data/store/accessors.hpp"
#include "data/store/normalization.hpp"

namespace vask::activity::commands {

namespace {

using data::store::SqlError;
using data::store::SqlResult;
using data::store::Statement;

constexpr const char* kListActivities =
    "SELECT a.activity_id,a.state,s.title,a.session_id,a.receipt_count,a.evidence_digest,"
    "a.failure_category,a.created_at_ms,a.updated_at_ms "
    "FROM activity_records a JOIN chat_sessions s ON s.session_id=a.session_id "
    "ORDER BY a.updated_at_ms DESC,a.activity_id LIMIT 200";

SqlResult<ActivityRecord> activity_row(const Statement& row) {
  ActivityRecord record;
  SqlResult<std::string> activity_id = row.column_text(0);
  if (!activity_id) return std::unexpected(std::move(activity_id.error()));
  SqlResult<std::string> state_text = row.column_text(1);
  if (!state_text) return std::unexpected(std::move(state_text.error()));
  std::optional<ActivityState> state = parse_activity_state(*state_text);
  if (!state) return std::unexpected(SqlError::conversion(1, "activity state", "unknown name"));
  SqlResult<std::string> title = row.column_text(2);
  if (!title) return std::unexpected(std::move(title.error()));
  SqlResult<std::string> session_id = row.column_text(3);
  if (!session_id) return std::unexpected(std::move(session_id.error()));
  SqlResult<std::uint64_t> receipts = row.column_u64(4);
  if (!receipts) return std::unexpected(std::move(receipts.error()));
  if (*receipts > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(SqlError::conversion(4, "u32", "integer out of range"));
  }
  SqlResult<std::optional<std::string>> evidence = row.column_optional_text(5);
  if (!evidence) return std::unexpected(std::move(evidence.error()));
  SqlResult<std::optional<std::string>> category_text = row.column_optional_text(6);
  if (!category_text) return std::unexpected(std::move(category_text.error()));
  if (*category_text) {
    record.failure_category = parse_activity_failure_category(**category_text);
    if (!record.failure_category) {
      return std::unexpected(SqlError::conversion(6, "failure category", "unknown name"));
    }
  }
  SqlResult<std::int64_t> created_at = row.column_i64(7);
  if (!created_at) return std::unexpected(std::move(created_at.error()));
  SqlResult<std::int64_t> updated_at = row.column_i64(8);
  if (!updated_at) return std::unexpected(std::move(updated_at.error()));

  record.activity_id = std::move(*activity_id);
  record.kind = ActivityKind::chat_turn;
  record.state = *state;
  record.title = std::move(*title);
  record.session_id = std::move(*session_id);
  record.result_target = ActivityResultTarget::chat;
  record.receipt_count = static_cast<std::uint32_t>(*receipts);
  record.evidence_digest = std::move(*evidence);
  record.created_at_ms = *created_at;
  record.updated_at_ms = *updated_at;
  return record;
}

}  // namespace

std::expected<std::vector<ActivityRecord>, data::NativeDataError> list_activity_records(
    const data::store::DataStore& store) {
  return data::store::with_connection(
      store,
      [](data::store::Connection& connection)
          -> std::expected<std::vector<ActivityRecord>, data::NativeDataError> {
        SqlResult<Statement> statement = connection.prepare(kListActivities);
        if (!statement) return std::unexpected(statement.error().storage());
        return data::store::collect_rows(*statement, activity_row);
      });
}

}  // namespace vask::activity::commands
