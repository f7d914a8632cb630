// The writers of the local model registry (see local_model_store.hpp).
#include <sys/stat.h>

#include <string>
#include <utility>

#include "data/store/internal/model_registry_lock.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/local_models/local_model_store.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "foundation/file_digest.hpp"
#include "model_registry/binding_verification.hpp"

namespace vask::data::store::local_model_store {

namespace {

using model_registry::InspectedLocalModel;
using model_registry::kBuiltInModelId;
using model_registry::LocalModelRecord;

template <class T>
using Outcome = std::expected<T, NativeDataError>;

// Runs `body` on a connection under the write lock, the lock's failure in the registry's words.
template <class T, class Body>
Outcome<T> write_locked(const DataStore& store, Body&& body) {
  return with_write_locked_connection(
      store, std::forward<Body>(body), [](const AccessFailure& failure) -> Outcome<T> {
        return std::unexpected(model_registry_access_failure(failure));
      });
}

std::unexpected<NativeDataError> storage(const SqlError& error) {
  return std::unexpected(error.storage());
}

// Commits `transaction`, then reads the row of `model_id` as it now stands.
Outcome<LocalModelRecord> commit_and_select(Connection& connection, Transaction& transaction,
                                            std::string_view model_id) {
  if (SqlStatus committed = transaction.commit(); !committed) return storage(committed.error());
  return select_local_model(connection, model_id);
}

}  // namespace

Outcome<LocalModelRecord> upsert_local_model(const DataStore& store,
                                             const InspectedLocalModel& model) {
  return write_locked<LocalModelRecord>(store, [&](Connection& connection)
                                                   -> Outcome<LocalModelRecord> {
    SqlStatus done = execute_bound(
        connection,
        "INSERT INTO local_models (model_id, display_name, architecture, canonical_path, "
        "byte_length, sha256, device, inode, modified_seconds, modified_nanoseconds, is_default, "
        "added_at_ms, verified_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
        "NOT EXISTS (SELECT 1 FROM local_models WHERE is_default = 1), ?11, ?12) "
        "ON CONFLICT(model_id) DO UPDATE SET architecture = excluded.architecture, "
        "canonical_path = excluded.canonical_path, byte_length = excluded.byte_length, "
        "sha256 = excluded.sha256, device = excluded.device, inode = excluded.inode, "
        "modified_seconds = excluded.modified_seconds, "
        "modified_nanoseconds = excluded.modified_nanoseconds, "
        "verified_at_ms = excluded.verified_at_ms",
        std::string_view(model.model_id), std::string_view(model.display_name),
        std::string_view(model.architecture), model.canonical_path.string(),
        static_cast<std::int64_t>(model.byte_length), std::string_view(model.sha256),
        model.device, static_cast<std::int64_t>(model.inode), model.modified_seconds,
        model.modified_nanoseconds, model.added_at_ms, model.verified_at_ms);
    if (!done) return storage(done.error());
    return select_local_model(connection, model.model_id);
  });
}

Outcome<LocalModelRecord> rename_local_model(const DataStore& store, std::string_view model_id,
                                             std::string_view display_name) {
  return write_locked<LocalModelRecord>(store, [&](Connection& connection)
                                                   -> Outcome<LocalModelRecord> {
    if (model_id == kBuiltInModelId) {
      SqlStatus done = execute_bound(
          connection,
          "INSERT INTO local_model_display_names (model_id, display_name, updated_at_ms) "
          "VALUES (?1, ?2, ?3) ON CONFLICT(model_id) DO UPDATE SET "
          "display_name = excluded.display_name, updated_at_ms = excluded.updated_at_ms",
          model_id, display_name, foundation::unix_time_ms_i64());
      if (!done) return storage(done.error());
      return select_built_in_model(connection);
    }
    SqlStatus done = execute_bound(
        connection, "UPDATE local_models SET display_name = ?2 WHERE model_id = ?1", model_id,
        display_name);
    if (!done) return storage(done.error());
    if (connection.changes() == 0) {
      return std::unexpected(NativeDataError::not_found(kLocalModelEntity));
    }
    return select_local_model(connection, model_id);
  });
}

Outcome<LocalModelRecord> set_default_local_model(const DataStore& store,
                                                  std::string_view model_id) {
  if (model_id == kBuiltInModelId) {
    return write_locked<LocalModelRecord>(store, [](Connection& connection)
                                                     -> Outcome<LocalModelRecord> {
      if (SqlStatus done = execute_bound(connection, "UPDATE local_models SET is_default = 0");
          !done) {
        return storage(done.error());
      }
      return select_built_in_model(connection);
    });
  }
  auto binding = registered_binding(store, model_id);
  if (!binding) return std::unexpected(std::move(binding.error()));
  // The user asked for the file to be checked: no digest kept by identity stands in for it.
  foundation::model_file_digests().forget(binding->canonical_path);
  if (auto verified = model_registry::verify_binding(*binding); !verified) {
    return std::unexpected(std::move(verified.error()));
  }
  return write_locked<LocalModelRecord>(store, [&](Connection& connection)
                                                   -> Outcome<LocalModelRecord> {
    SqlResult<Transaction> transaction = Transaction::begin(connection);
    if (!transaction) return storage(transaction.error());
    if (SqlStatus done = execute_bound(connection, "UPDATE local_models SET is_default = 0");
        !done) {
      return storage(done.error());
    }
    if (SqlStatus done = execute_bound(
            connection, "UPDATE local_models SET is_default = 1 WHERE model_id = ?1", model_id);
        !done) {
      return storage(done.error());
    }
    if (connection.changes() != 1) {
      return std::unexpected(NativeDataError::not_found(kLocalModelEntity));
    }
    return commit_and_select(connection, *transaction, model_id);
  });
}

Outcome<LocalModelRecord> replace_local_model(const DataStore& store, std::string_view model_id,
                                              const InspectedLocalModel& model) {
  if (model_id == kBuiltInModelId) {
    return std::unexpected(NativeDataError::make(
        kLocalModelBuiltin, "replace the built-in assistant from the System section"));
  }
  const std::string path = model.canonical_path.string();
  return write_locked<LocalModelRecord>(store, [&](Connection& connection)
                                                   -> Outcome<LocalModelRecord> {
    SqlResult<Transaction> transaction = Transaction::begin(connection);
    if (!transaction) return storage(transaction.error());
    auto added_at = query_single_row(
        connection, "SELECT added_at_ms FROM local_models WHERE model_id = ?1",
        [](const Statement& row) { return row.column_i64(0); }, model_id);
    if (!added_at && added_at.error().kind == SqlErrorKind::no_row) {
      return std::unexpected(NativeDataError::not_found(kLocalModelEntity));
    }
    if (!added_at) return storage(added_at.error());
    auto others = query_single_row(
        connection,
        "SELECT count(*) FROM local_models WHERE canonical_path = ?1 AND model_id <> ?2",
        [](const Statement& row) { return row.column_i64(0); }, std::string_view(path),
        model_id);
    if (!others) return storage(others.error());
    if (*others > 0) {
      return std::unexpected(NativeDataError::make(
          kLocalModelDuplicate, "the replacement is already registered as another model"));
    }
    SqlStatus done = execute_bound(
        connection,
        "UPDATE local_models SET display_name = ?2, architecture = ?3, canonical_path = ?4, "
        "byte_length = ?5, sha256 = ?6, device = ?7, inode = ?8, modified_seconds = ?9, "
        "modified_nanoseconds = ?10, verified_at_ms = ?11, added_at_ms = ?12 "
        "WHERE model_id = ?1",
        model_id, std::string_view(model.display_name), std::string_view(model.architecture),
        std::string_view(path), static_cast<std::int64_t>(model.byte_length),
        std::string_view(model.sha256), model.device, static_cast<std::int64_t>(model.inode),
        model.modified_seconds, model.modified_nanoseconds, model.verified_at_ms, *added_at);
    if (!done) return storage(done.error());
    return commit_and_select(connection, *transaction, model_id);
  });
}

Outcome<LocalModelRecord> reverify_local_model(const DataStore& store,
                                               std::string_view model_id) {
  if (model_id == kBuiltInModelId) {
    return with_connection(store, [](Connection& connection) {
      return select_built_in_model(connection);
    });
  }
  auto binding = registered_binding(store, model_id);
  if (!binding) return std::unexpected(std::move(binding.error()));
  // The user asked for the file to be checked: no digest kept by identity stands in for it.
  foundation::model_file_digests().forget(binding->canonical_path);
  struct stat before {};
  const bool known = ::stat(binding->canonical_path.c_str(), &before) == 0;
  if (auto verified = model_registry::verify_binding(*binding); !verified) {
    return std::unexpected(std::move(verified.error()));
  }
  // The identity the file has now becomes the one listing compares against, so a file that was
  // touched but holds the same bytes lists as ready again. A file changed while it was hashed
  // keeps its old identity and is refused.
  struct stat after {};
  if (!known || ::stat(binding->canonical_path.c_str(), &after) != 0 ||
      foundation::identity_of(before) != foundation::identity_of(after)) {
    return std::unexpected(NativeDataError::make(model_registry::kLocalModelChanged,
                                                 model_registry::kLocalModelChangedDiagnostic));
  }
  return write_locked<LocalModelRecord>(store, [&](Connection& connection)
                                                   -> Outcome<LocalModelRecord> {
    SqlStatus done = execute_bound(
        connection,
        "UPDATE local_models SET verified_at_ms = ?2, byte_length = ?3, device = ?4, inode = ?5, "
        "modified_seconds = ?6, modified_nanoseconds = ?7 WHERE model_id = ?1",
        model_id, foundation::unix_time_ms_i64(), static_cast<std::int64_t>(after.st_size),
        static_cast<std::int64_t>(after.st_dev), static_cast<std::int64_t>(after.st_ino),
        static_cast<std::int64_t>(after.st_mtim.tv_sec),
        static_cast<std::int64_t>(after.st_mtim.tv_nsec));
    if (!done) return storage(done.error());
    if (connection.changes() == 0) {
      return std::unexpected(NativeDataError::not_found(kLocalModelEntity));
    }
    return select_local_model(connection, model_id);
  });
}

Outcome<bool> remove_local_model(const DataStore& store, std::string_view model_id,
                                 std::optional<std::string_view> replacement_id) {
  if (model_id == kBuiltInModelId) {
    return std::unexpected(
        NativeDataError::make(kLocalModelBuiltin, "the built-in model cannot be removed"));
  }
  if (replacement_id == model_id) replacement_id.reset();
  if (replacement_id) {
    if (auto resolved = resolve_local_model(store, *replacement_id); !resolved) {
      return std::unexpected(std::move(resolved.error()));
    }
  }
  return write_locked<bool>(store, [&](Connection& connection) -> Outcome<bool> {
    SqlResult<Transaction> transaction = Transaction::begin(connection);
    if (!transaction) return storage(transaction.error());
    auto uses = local_model_dependencies(connection, model_id);
    if (!uses) return std::unexpected(std::move(uses.error()));
    if (!replacement_id && (uses->agent_count + uses->chat_count > 0 || uses->profile_default)) {
      return std::unexpected(NativeDataError::make(
          kLocalModelInUse, "choose a replacement for chats and agents using this model"));
    }
    auto marks = query_rows(
        connection, "SELECT is_default FROM local_models WHERE model_id = ?1",
        [](const Statement& row) { return row.column_i64(0); }, model_id);
    if (!marks) return storage(marks.error());
    const bool was_default = !marks->empty() && marks->front() != 0;

    if (replacement_id) {
      for (const char* sql :
           {"UPDATE agents SET model_id = ?1, updated_at_ms = ?2 "
            "WHERE provider_id IS NULL AND model_id = ?3",
            "UPDATE chat_sessions SET model_id = ?1, updated_at_ms = ?2 "
            "WHERE provider_id IS NULL AND model_id = ?3"}) {
        if (SqlStatus done = execute_bound(connection, sql, *replacement_id,
                                           foundation::unix_time_ms_i64(), model_id);
            !done) {
          return storage(done.error());
        }
      }
    }
    if (SqlStatus done =
            execute_bound(connection, "DELETE FROM local_models WHERE model_id = ?1", model_id);
        !done) {
      return storage(done.error());
    }
    const bool deleted = connection.changes() == 1;

    if (was_default) {
      SqlStatus marked =
          !replacement_id
              ? execute_bound(connection,
                              "UPDATE local_models SET is_default = 1 WHERE model_id = "
                              "(SELECT model_id FROM local_models "
                              "ORDER BY added_at_ms, model_id LIMIT 1)")
          : *replacement_id == kBuiltInModelId
              ? execute_bound(connection, "UPDATE local_models SET is_default = 0")
              : execute_bound(connection,
                              "UPDATE local_models SET is_default = (model_id = ?1)",
                              *replacement_id);
      if (!marked) return storage(marked.error());
    }
    if (SqlStatus committed = transaction->commit(); !committed) {
      return storage(committed.error());
    }
    return deleted;
  });
}

}  // namespace vask::data::store::local_model_store
