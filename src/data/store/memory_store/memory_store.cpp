#include "data/store/memory_store/memory_store.hpp"

#include <tuple>
#include <utility>
#include <vector>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/digest.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kQueryInvalid = "memory_query_invalid";
constexpr std::string_view kQueryDiagnostic = "memory query exceeds the native literal-filter bound";

const std::string kSelectById = std::string("SELECT ") + std::string(kMemoryRecordColumns) +
                                " FROM internal_memory_records WHERE record_id=?1";

const std::string kSelectDuplicate =
    std::string("SELECT ") + std::string(kMemoryRecordColumns) +
    " FROM internal_memory_records WHERE scope=?1 AND IFNULL(project_id,'')=IFNULL(?2,'') AND "
    "content_digest=?3 AND forgotten_at_ms IS NULL";

// The filter is literal: instr() gives no character of the query a meaning.
const std::string kSelectListing =
    std::string("SELECT ") + std::string(kMemoryRecordColumns) +
    " FROM internal_memory_records WHERE forgotten_at_ms IS NULL AND (?1 = '' OR "
    "instr(content, ?1) > 0) AND ( ?2 = 'all' OR (?2 = 'global' AND scope = 'global') OR (?2 = "
    "'project' AND scope = 'project' AND project_id = ?3) OR (?2 = 'available' AND (scope = "
    "'global' OR (scope = 'project' AND project_id = ?3))) ) ORDER BY created_at_ms DESC, "
    "record_id LIMIT ?4";

const std::string kSelectWithForgetKey =
    std::string("SELECT ") + std::string(kMemoryRecordColumns) +
    ",forgotten_idempotency_key FROM internal_memory_records WHERE record_id=?1";

constexpr std::string_view kSelectForgetState =
    "SELECT content_digest,forgotten_at_ms,forgotten_idempotency_key FROM internal_memory_records "
    "WHERE record_id=?1";

bool is_machine_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == ':' || c == '_';
}

bool is_hex_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One row of a single-row select, or none; failures are storage failures.
template <class Row>
std::expected<std::optional<Row>, NativeDataError> optional_row(SqlResult<Row> row) {
  if (row) return std::optional<Row>(std::move(*row));
  if (row.error().kind == SqlErrorKind::no_row) return std::optional<Row>();
  return std::unexpected(row.error().storage());
}

}  // namespace

MemoryText validate_memory_query(std::string_view query) {
  if (query.size() > kMemoryQueryMaxBytes || query.find('\0') != std::string_view::npos) {
    return std::unexpected(NativeDataError::make(kQueryInvalid, kQueryDiagnostic));
  }
  return std::string(query);
}

MemoryText validate_memory_content(std::string_view content) {
  const std::string_view trimmed = foundation::trim_white_space(content);
  if (trimmed.empty() || trimmed.size() > kMemoryContentMaxBytes ||
      trimmed.find('\0') != std::string_view::npos) {
    return std::unexpected(NativeDataError::make(
        "memory_content_invalid", "memory content is empty or exceeds the native bound"));
  }
  return std::string(trimmed);
}

MemoryText validate_memory_machine_value(std::string_view value, std::size_t max_bytes,
                                         std::string_view label) {
  const std::string_view trimmed = foundation::trim_white_space(value);
  bool valid = !trimmed.empty() && trimmed.size() <= max_bytes;
  for (const char c : trimmed) valid = valid && is_machine_byte(c);
  if (!valid) {
    return std::unexpected(NativeDataError::make(
        "memory_source_binding_invalid",
        "internal-memory " + std::string(label) + " binding is invalid"));
  }
  return std::string(trimmed);
}

MemoryText validate_memory_turn_id(std::string_view value) {
  MemoryText accepted = validate_memory_machine_value(value, kMemoryTurnMaxBytes, "source turn");
  if (!accepted) return accepted;
  if (!accepted->starts_with("turn_")) {
    return std::unexpected(NativeDataError::make("memory_source_turn_invalid",
                                                 "memory source turn identifier is invalid"));
  }
  return accepted;
}

MemoryText validate_memory_record_id(std::string_view value) {
  constexpr std::string_view prefix = "memory_";
  bool valid = value.size() == prefix.size() + 32 && value.starts_with(prefix);
  for (std::size_t i = prefix.size(); valid && i < value.size(); ++i) {
    valid = is_hex_byte(value[i]);
  }
  if (!valid) {
    return std::unexpected(
        NativeDataError::make("memory_record_id_invalid", "memory record identifier is invalid"));
  }
  return std::string(value);
}

const std::string& erased_memory_digest() {
  static const std::string digest = foundation::sha256_hex(kMemoryErasedContent);
  return digest;
}

SqlResult<InternalMemoryRecord> internal_memory_row(const Statement& row) {
  SqlResult<std::string> scope_text = row.column_text(1);
  if (!scope_text) return std::unexpected(std::move(scope_text.error()));
  InternalMemoryRecord record;
  if (*scope_text == "global") {
    record.scope = MemoryScope::global;
  } else if (*scope_text == "project") {
    record.scope = MemoryScope::project;
  } else {
    return std::unexpected(sql_decode_error(NativeDataError::corrupt(kMemoryEntityKind, "scope")));
  }
  auto columns = read_columns<std::string>(row, 0);
  if (!columns) return std::unexpected(std::move(columns.error()));
  record.record_id = std::move(std::get<0>(*columns));
  auto rest = read_columns<std::optional<std::string>, std::string, std::string, std::string,
                          std::string, std::string, std::int64_t, std::optional<std::int64_t>>(
      row, 2);
  if (!rest) return std::unexpected(std::move(rest.error()));
  std::tie(record.project_id, record.content, record.content_digest, record.source_session_id,
           record.source_turn_id, record.source_goal_id, record.created_at_ms,
           record.forgotten_at_ms) = std::move(*rest);
  return record;
}

std::expected<std::optional<InternalMemoryRecord>, NativeDataError> select_internal_memory(
    Connection& connection, std::string_view record_id) {
  return optional_row(query_single_row(connection, kSelectById, internal_memory_row, record_id));
}

std::expected<std::optional<MemoryForgetState>, NativeDataError> select_memory_forget_state(
    Connection& connection, std::string_view record_id) {
  auto read_state = [](const Statement& row) -> SqlResult<MemoryForgetState> {
    return read_record<MemoryForgetState>(row, &MemoryForgetState::content_digest,
                                          &MemoryForgetState::forgotten_at_ms,
                                          &MemoryForgetState::forgotten_idempotency_key);
  };
  return optional_row(query_single_row(connection, kSelectForgetState, read_state, record_id));
}

std::expected<std::optional<InternalMemoryRecord>, NativeDataError> select_active_memory_duplicate(
    Connection& connection, MemoryScope scope, const std::optional<std::string>& project_id,
    std::string_view content_digest) {
  return optional_row(query_single_row(connection, kSelectDuplicate, internal_memory_row,
                                       foundation::enum_text(scope), project_id, content_digest));
}

std::expected<std::optional<InternalMemoryRecord>, NativeDataError> get_internal_memory(
    const DataStore& store, std::string_view record_id) {
  MemoryText accepted = validate_memory_record_id(record_id);
  if (!accepted) return std::unexpected(std::move(accepted.error()));
  return with_connection(store, [&](Connection& connection) {
    return select_internal_memory(connection, *accepted);
  });
}

std::expected<std::optional<StoredMemoryForgetBinding>, NativeDataError>
get_internal_memory_forget_binding(const DataStore& store, std::string_view record_id) {
  auto read_row = [](const Statement& row) -> SqlResult<StoredMemoryForgetBinding> {
    SqlResult<InternalMemoryRecord> record = internal_memory_row(row);
    if (!record) return std::unexpected(std::move(record.error()));
    SqlResult<std::optional<std::string>> key = row.column_optional_text(10);
    if (!key) return std::unexpected(std::move(key.error()));
    return StoredMemoryForgetBinding{std::move(*record), std::move(*key)};
  };
  return with_connection(store, [&](Connection& connection) {
    return optional_row(query_single_row(connection, kSelectWithForgetKey, read_row, record_id));
  });
}

std::expected<MemoryReadResult, NativeDataError> read_internal_memories(
    const DataStore& store, MemoryScope scope, const std::optional<std::string>& project_id,
    std::string_view query, std::uint64_t limit) {
  std::optional<std::string> project;
  if (project_id) {
    NormalizedText accepted =
        validate_entity_id(*project_id, "project_", kMemoryEntityKind, "projectId");
    if (!accepted) return std::unexpected(std::move(accepted.error()));
    project = std::move(*accepted);
  }
  if (project && (scope == MemoryScope::global || scope == MemoryScope::all)) {
    return std::unexpected(NativeDataError::make(
        "memory_scope_invalid", "this memory scope does not accept a project binding"));
  }
  if (!project && scope == MemoryScope::project) {
    return std::unexpected(NativeDataError::make(
        "memory_scope_unavailable", "project memory requires the exact active project binding"));
  }
  MemoryText accepted_query = validate_memory_query(query);
  if (!accepted_query) return std::unexpected(std::move(accepted_query.error()));
  if (limit < 1 || limit > kMemoryReadMaxLimit) {
    return std::unexpected(NativeDataError::make(
        "memory_invalid_limit", "internal-memory result limit is outside the native bound"));
  }
  auto records = with_connection(
      store,
      [&](Connection& connection)
          -> std::expected<std::vector<InternalMemoryRecord>, NativeDataError> {
        SqlResult<Statement> statement =
            prepare_bound(connection, kSelectListing, *accepted_query, foundation::enum_text(scope),
                          project, static_cast<std::int64_t>(limit));
        if (!statement) return std::unexpected(statement.error().storage());
        return collect_rows(*statement, internal_memory_row);
      });
  if (!records) return std::unexpected(std::move(records.error()));
  MemoryReadResult result;
  result.result_digest = foundation::digest_json(foundation::write_json_value(*records));
  result.records = std::move(*records);
  return result;
}

}  // namespace vask::data::store
