// The saved memory in the store: the validators every memory read and write passes through, the
// mapping of a row of internal_memory_records to a record, the two reads, and the selects the
// memory writes run inside their own transactions.
//
// Thread safety: nothing here holds state or a lock; each read opens its own connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "data/memory_records.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"

namespace vask::data::store {

inline constexpr std::size_t kMemoryQueryMaxBytes = 512;
inline constexpr std::size_t kMemoryContentMaxBytes = 16000;
inline constexpr std::uint64_t kMemoryReadMaxLimit = 100;
inline constexpr std::size_t kMemorySessionMaxBytes = 160;
inline constexpr std::size_t kMemoryTurnMaxBytes = 160;
inline constexpr std::size_t kMemoryGoalMaxBytes = 80;
inline constexpr std::size_t kMemoryIdempotencyKeyMaxBytes = 512;
inline constexpr std::string_view kMemoryEntityKind = "internal_memory";
inline constexpr std::string_view kMemoryErasedContent = "[erased]";

// The first ten columns every memory select reads, in internal_memory_row's order.
inline constexpr std::string_view kMemoryRecordColumns =
    "record_id,scope,project_id,content,content_digest,source_session_id,source_turn_id,"
    "source_goal_id,created_at_ms,forgotten_at_ms";

using MemoryText = std::expected<std::string, NativeDataError>;

// The query unchanged (not trimmed; empty means no filter). "memory_query_invalid" above 512
// bytes or with a NUL byte.
MemoryText validate_memory_query(std::string_view query);

// The content trimmed of Unicode white space. "memory_content_invalid" when that is empty, above
// 16000 bytes or holds a NUL byte.
MemoryText validate_memory_content(std::string_view content);

// The value trimmed of Unicode white space: 1 to `max_bytes` bytes of ASCII letters, digits and
// "-./:_". Otherwise "memory_source_binding_invalid", "internal-memory <label> binding is
// invalid".
MemoryText validate_memory_machine_value(std::string_view value, std::size_t max_bytes,
                                         std::string_view label);

// A machine value (label "source turn", 160 bytes) beginning "turn_"; otherwise
// "memory_source_turn_invalid".
MemoryText validate_memory_turn_id(std::string_view value);

// The value unchanged when it is "memory_" and 32 hex digits of either case; otherwise
// "memory_record_id_invalid".
MemoryText validate_memory_record_id(std::string_view value);

// The SHA-256 (lower-case hex) of "[erased]".
const std::string& erased_memory_digest();

// Maps one row whose first ten columns are kMemoryRecordColumns. A scope other than "global" or
// "project" is a conversion failure naming "persisted internal_memory.scope has an unsupported
// value".
SqlResult<InternalMemoryRecord> internal_memory_row(const Statement& row);

// The record with `record_id`, active or forgotten; none when no row has it.
// Errors: the validator's, the connection's, "data_storage_failed".
std::expected<std::optional<InternalMemoryRecord>, NativeDataError> get_internal_memory(
    const DataStore& store, std::string_view record_id);

// The active records of `scope` whose content contains `query` (literal, case-sensitive), newest
// first then by record id, at most `limit`, with the SHA-256 of their canonical JSON array.
// Errors, checked before the store is opened: "data_invalid_field" for a bad project id;
// "memory_scope_invalid" for global or all with a project; "memory_scope_unavailable" for project
// without one; the query validator's; "memory_invalid_limit" outside 1..100. Then the
// connection's and "data_storage_failed".
std::expected<MemoryReadResult, NativeDataError> read_internal_memories(
    const DataStore& store, MemoryScope scope, const std::optional<std::string>& project_id,
    std::string_view query, std::uint64_t limit);

// The record with the idempotency key that forgot it, if any; none when no row has the id.
// Errors: the connection's, "data_storage_failed". The id is not validated here.
struct StoredMemoryForgetBinding {
  InternalMemoryRecord record;
  std::optional<std::string> forgotten_idempotency_key;
};

std::expected<std::optional<StoredMemoryForgetBinding>, NativeDataError>
get_internal_memory_forget_binding(const DataStore& store, std::string_view record_id);

// The executor's selects on its open transaction. No row is an empty optional; any other failure
// is "data_storage_failed".
std::expected<std::optional<InternalMemoryRecord>, NativeDataError> select_internal_memory(
    Connection& connection, std::string_view record_id);

struct MemoryForgetState {
  std::string content_digest;
  std::optional<std::int64_t> forgotten_at_ms;
  std::optional<std::string> forgotten_idempotency_key;
};

std::expected<std::optional<MemoryForgetState>, NativeDataError> select_memory_forget_state(
    Connection& connection, std::string_view record_id);

// The active record holding `content_digest` in `scope` and `project_id` (none matches none).
std::expected<std::optional<InternalMemoryRecord>, NativeDataError> select_active_memory_duplicate(
    Connection& connection, MemoryScope scope, const std::optional<std::string>& project_id,
    std::string_view content_digest);

}  // namespace vask::data::store
