// The rows of a two-step deletion that every kind of entity shares: staging inserts the row that
// hides the entity with its purge time, undo removes it. The tables have the same shape: the
// entity's id, the staging operation id, deleted_at_ms and purge_after_ms.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/connection.hpp"
#include "foundation/json.hpp"
#include "launch/activity_logger.hpp"

namespace vask::data::store {

// Stages `entity_id` in `table` (keyed by `key_column`) at `now_ms`; returns the purge time,
// `now_ms` + `window_ms`. A row already there is "data_conflict" for `entity_kind`.
// Requires: a transaction is open; `table` and `key_column` come from the store's own code.
inline std::expected<std::int64_t, NativeDataError> insert_staged_deletion(
    Connection& connection, std::string_view table, std::string_view key_column,
    std::string_view entity_id, std::string_view operation_id, std::int64_t now_ms,
    std::int64_t window_ms, std::string_view entity_kind) {
  const std::int64_t purge_after = now_ms + window_ms;
  SqlResult<Statement> insert = connection.prepare(
      "INSERT INTO " + std::string(table) + "(" + std::string(key_column) +
      ",staged_operation_id,deleted_at_ms,purge_after_ms) VALUES(?1,?2,?3,?4)");
  if (!insert) return std::unexpected(insert.error().storage());
  SqlStatus done = insert->bind_all(entity_id, operation_id, now_ms, purge_after);
  if (done) done = insert->execute();
  if (!done) return std::unexpected(map_constraint(entity_kind, done.error()));
  return purge_after;
}

// Removes the staging of `entity_id`; none is "data_not_found" for `staging_kind`.
// Requires: as insert_staged_deletion.
inline std::expected<void, NativeDataError> remove_staged_deletion(
    Connection& connection, std::string_view table, std::string_view key_column,
    std::string_view entity_id, std::string_view staging_kind) {
  auto removed = execute_counted(
      connection, "DELETE FROM " + std::string(table) + " WHERE " + std::string(key_column) + "=?1",
      entity_id);
  if (!removed) return std::unexpected(std::move(removed.error()));
  if (*removed != 1) return std::unexpected(NativeDataError::not_found(staging_kind));
  return {};
}

// Records that an expired deletion of `entity_kind` could not be committed and stays staged for
// the next opening: "recoverable_deletion.commit_pending" (warn, component "data.store") with the
// entity kind and the error's code, never an id or the error's text.
inline void record_commit_pending(const DataStore& store, std::string_view entity_kind,
                                  const NativeDataError& error) {
  foundation::Json fields = foundation::Json::object();
  fields["entityKind"] = std::string(entity_kind);
  fields["code"] = error.code;
  fields["retryPending"] = true;
  launch::ActivityLogger::record_best_effort(store.activity_logger(),
                                             launch::ActivityLogLevel::warn, "data.store",
                                             "recoverable_deletion.commit_pending", fields);
}

}  // namespace vask::data::store
