#include "data/store/providers/cloud_connection_store.hpp"

#include <algorithm>

#include "data/store/internal/model_registry_lock.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/local_models/local_model_store.hpp"
#include "data/store/providers/provider_store.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "provider_catalog/built_in_providers.hpp"

namespace vask::data::store::cloud_connection_store {

namespace {

constexpr std::string_view kSelectConnection =
    "SELECT provider_id, verified_model_id, account_digest, created_at_ms, verified_at_ms "
    "FROM cloud_model_connections ";

inline constexpr std::string_view kInUseDiagnostic =
    "change chats, agents, and the default model before removing this service";

SqlResult<std::int64_t> count_of(Connection& connection, const char* sql,
                                 std::string_view provider_id) {
  return query_single_row(
      connection, sql, [](const Statement& row) { return row.column_i64(0); }, provider_id);
}

// Refuses, before anything is written, a replacement that cannot take over from `provider_id`:
// an on-device model must resolve; a cloud one must be another connected built-in provider that
// offers the model.
std::expected<void, NativeDataError> check_replacement(
    const DataStore& store, std::string_view provider_id,
    std::optional<std::string_view> replacement_provider_id,
    std::string_view replacement_model_id) {
  if (!replacement_provider_id) {
    auto local = local_model_store::resolve_local_model(store, replacement_model_id);
    if (!local) return std::unexpected(std::move(local.error()));
    return {};
  }
  if (*replacement_provider_id == provider_id) {
    return std::unexpected(NativeDataError::make(
        "cloud_model_replacement_invalid", "choose a model from another service or from this computer"));
  }
  auto entry = provider_catalog::provider(*replacement_provider_id);
  if (!entry) {
    return std::unexpected(
        NativeDataError::make("cloud_model_provider_invalid", "unknown cloud service"));
  }
  if (std::ranges::none_of((*entry)->models, [&](const provider_catalog::BuiltInModel& model) {
        return model.model_id == replacement_model_id;
      })) {
    return std::unexpected(NativeDataError::make(
        "cloud_model_identity_invalid",
        "the replacement model does not belong to the selected cloud service"));
  }
  auto connected = with_connection(
      store, [&](Connection& connection) -> std::expected<std::int64_t, NativeDataError> {
        auto rows = count_of(connection,
                             "SELECT count(*) FROM cloud_model_connections WHERE provider_id = ?1",
                             *replacement_provider_id);
        if (!rows) return std::unexpected(rows.error().storage());
        return *rows;
      });
  if (!connected) return std::unexpected(std::move(connected.error()));
  if (*connected == 0) {
    return std::unexpected(NativeDataError::make(
        "cloud_model_replacement_unavailable",
        "connect the replacement cloud service before using it"));
  }
  return {};
}

// The five columns of a connection row, in table order, without its dependants.
SqlResult<model_registry::CloudModelConnectionRecord> connection_columns(const Statement& row) {
  auto columns =
      read_columns<std::string, std::string, std::string, std::int64_t, std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [provider_id, model_id, account_digest, created_at, verified_at] = *columns;
  model_registry::CloudModelConnectionRecord record;
  record.provider_id = std::move(provider_id);
  record.verified_model_id = std::move(model_id);
  record.account_digest = std::move(account_digest);
  record.created_at_ms = created_at;
  record.verified_at_ms = verified_at;
  return record;
}

// Fills the counts of `record` from what uses its provider on `connection`.
std::expected<void, NativeDataError> count_dependants(
    Connection& connection, model_registry::CloudModelConnectionRecord& record) {
  auto dependants = cloud_provider_dependencies(connection, record.provider_id);
  if (!dependants) return std::unexpected(std::move(dependants.error()));
  record.is_default = dependants->profile_default;
  record.assignment_count = dependants->agent_count + dependants->chat_count +
                            (dependants->profile_default ? 1 : 0);
  return {};
}

}  // namespace

std::expected<provider_catalog::CloudProviderDescriptor, NativeDataError>
resolve_cloud_provider_for_model(const DataStore& store, std::string_view provider_id,
                                 std::string_view model_id) {
  auto provider = provider_store::resolve_cloud_provider(store, provider_id);
  if (provider && !provider->model(model_id)) {
    return std::unexpected(
        NativeDataError::make("cloud_model_identity_invalid",
                              "the model does not belong to the selected cloud service"));
  }
  return provider;
}

std::expected<model_registry::CloudModelConnectionRecord, NativeDataError>
upsert_cloud_model_connection(const DataStore& store, std::string_view provider_id,
                              std::string_view model_id, std::string_view account_digest) {
  using Outcome = std::expected<model_registry::CloudModelConnectionRecord, NativeDataError>;
  if (auto provider = resolve_cloud_provider_for_model(store, provider_id, model_id); !provider) {
    return std::unexpected(std::move(provider.error()));
  }
  if (!foundation::is_hex_digest_either_case(account_digest)) {
    return std::unexpected(NativeDataError::make("cloud_model_account_invalid",
                                                 "the cloud account identity is invalid"));
  }
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Outcome {
        SqlStatus done = execute_bound(
            connection,
            "INSERT INTO cloud_model_connections "
            "(provider_id, verified_model_id, account_digest, created_at_ms, verified_at_ms) "
            "VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT(provider_id) DO UPDATE SET "
            "verified_model_id = excluded.verified_model_id, "
            "account_digest = excluded.account_digest, "
            "verified_at_ms = max(excluded.verified_at_ms, created_at_ms)",
            provider_id, model_id, account_digest, foundation::unix_time_ms_i64());
        if (!done) return std::unexpected(done.error().storage());
        return select_cloud_model_connection(connection, provider_id);
      },
      [](const AccessFailure& failure) -> Outcome {
        return std::unexpected(model_registry_access_failure(failure));
      });
}

std::expected<model_registry::CloudModelConnectionRecord, NativeDataError>
cloud_model_connection_row(Connection& connection, const Statement& row) {
  auto record = connection_columns(row);
  if (!record) return std::unexpected(record.error().storage());
  if (auto counted = count_dependants(connection, *record); !counted) {
    return std::unexpected(std::move(counted.error()));
  }
  return std::move(*record);
}

std::expected<model_registry::CloudModelConnectionRecord, NativeDataError>
select_cloud_model_connection(Connection& connection, std::string_view provider_id) {
  auto row = query_single_row(connection,
                              std::string(kSelectConnection) + "WHERE provider_id = ?1",
                              connection_columns, provider_id);
  if (!row && row.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found("cloud_model_connection"));
  }
  if (!row) return std::unexpected(row.error().storage());
  if (auto counted = count_dependants(connection, *row); !counted) {
    return std::unexpected(std::move(counted.error()));
  }
  return std::move(*row);
}

std::expected<std::vector<model_registry::CloudModelConnectionRecord>, NativeDataError>
list_cloud_model_connections(const DataStore& store) {
  using Listing =
      std::expected<std::vector<model_registry::CloudModelConnectionRecord>, NativeDataError>;
  return with_connection(store, [](Connection& connection) -> Listing {
    auto rows = query_rows(
        connection, std::string(kSelectConnection) + "ORDER BY verified_at_ms DESC, provider_id",
        connection_columns);
    if (!rows) return std::unexpected(rows.error().storage());
    for (model_registry::CloudModelConnectionRecord& record : *rows) {
      if (auto counted = count_dependants(connection, record); !counted) {
        return std::unexpected(std::move(counted.error()));
      }
    }
    return std::move(*rows);
  });
}

std::expected<model_registry::ModelDependencySummary, NativeDataError> cloud_provider_dependencies(
    Connection& connection, std::string_view provider_id) {
  auto agents =
      count_of(connection, "SELECT count(*) FROM agents WHERE provider_id = ?1", provider_id);
  auto chats = count_of(connection, "SELECT count(*) FROM chat_sessions WHERE provider_id = ?1",
                        provider_id);
  auto defaults =
      count_of(connection, "SELECT count(*) FROM profile_settings WHERE default_provider_id = ?1",
               provider_id);
  if (!agents) return std::unexpected(agents.error().storage());
  if (!chats) return std::unexpected(chats.error().storage());
  if (!defaults) return std::unexpected(defaults.error().storage());
  model_registry::ModelDependencySummary summary;
  summary.agent_count = static_cast<std::uint64_t>(*agents);
  summary.chat_count = static_cast<std::uint64_t>(*chats);
  summary.profile_default = *defaults > 0;
  return summary;
}

std::expected<void, NativeDataError> remove_cloud_model_connection(const DataStore& store,
                                                                   std::string_view provider_id) {
  using Outcome = std::expected<void, NativeDataError>;
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Outcome {
        SqlResult<Transaction> transaction = Transaction::begin(connection);
        if (!transaction) return std::unexpected(transaction.error().storage());
        auto dependants = cloud_provider_dependencies(connection, provider_id);
        if (!dependants) return std::unexpected(std::move(dependants.error()));
        if (dependants->agent_count + dependants->chat_count > 0 || dependants->profile_default) {
          return std::unexpected(NativeDataError::make("cloud_model_in_use", kInUseDiagnostic));
        }
        for (const char* sql : {"DELETE FROM cloud_model_connections WHERE provider_id = ?1",
                                "DELETE FROM custom_cloud_providers WHERE provider_id = ?1"}) {
          if (SqlStatus done = execute_bound(connection, sql, provider_id); !done) {
            return std::unexpected(done.error().storage());
          }
        }
        if (SqlStatus committed = transaction->commit(); !committed) {
          return std::unexpected(committed.error().storage());
        }
        return {};
      },
      [](const AccessFailure& failure) -> Outcome { return std::unexpected(failure.error); });
}

std::expected<model_registry::ModelDependencySummary, NativeDataError>
reassign_cloud_provider_dependencies(const DataStore& store, std::string_view provider_id,
                                     std::optional<std::string_view> replacement_provider_id,
                                     std::string_view replacement_model_id) {
  using Outcome = std::expected<model_registry::ModelDependencySummary, NativeDataError>;
  if (auto checked = check_replacement(store, provider_id, replacement_provider_id,
                                       replacement_model_id);
      !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  const bool local = !replacement_provider_id;
  const std::optional<std::string_view> default_model =
      local ? std::nullopt : std::optional(replacement_model_id);
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Outcome {
        SqlResult<Transaction> transaction = Transaction::begin(connection);
        if (!transaction) return std::unexpected(transaction.error().storage());
        auto connected = count_of(
            connection, "SELECT count(*) FROM cloud_model_connections WHERE provider_id = ?1",
            provider_id);
        if (!connected) return std::unexpected(connected.error().storage());
        if (*connected == 0) {
          return std::unexpected(NativeDataError::not_found("cloud_model_connection"));
        }
        auto dependants = cloud_provider_dependencies(connection, provider_id);
        if (!dependants) return std::unexpected(std::move(dependants.error()));
        const std::int64_t now = foundation::unix_time_ms_i64();
        for (const char* sql :
             {"UPDATE agents SET provider_id = ?1, model_id = ?2, updated_at_ms = ?3 "
              "WHERE provider_id = ?4",
              "UPDATE chat_sessions SET provider_id = ?1, model_id = ?2, updated_at_ms = ?3 "
              "WHERE provider_id = ?4"}) {
          if (SqlStatus done = execute_bound(connection, sql, replacement_provider_id,
                                   replacement_model_id, now, provider_id);
              !done) {
            return std::unexpected(done.error().storage());
          }
        }
        if (dependants->profile_default) {
          if (SqlStatus done = execute_bound(connection,
                                   "UPDATE profile_settings SET default_provider_id = ?1, "
                                   "default_model_id = ?2, updated_at_ms = ?3 "
                                   "WHERE singleton = 1 AND default_provider_id = ?4",
                                   replacement_provider_id, default_model, now, provider_id);
              !done) {
            return std::unexpected(done.error().storage());
          }
          // The built-in model is the default exactly when no registered model is marked.
          if (local) {
            SqlStatus marked =
                replacement_model_id == model_registry::kBuiltInModelId
                    ? execute_bound(connection, "UPDATE local_models SET is_default = 0")
                    : execute_bound(connection, "UPDATE local_models SET is_default = (model_id = ?1)",
                          replacement_model_id);
            if (!marked) return std::unexpected(marked.error().storage());
          }
        }
        if (SqlStatus committed = transaction->commit(); !committed) {
          return std::unexpected(committed.error().storage());
        }
        return *dependants;
      },
      [](const AccessFailure& failure) -> Outcome {
        return std::unexpected(model_registry_access_failure(failure));
      });
}

}  // namespace vask::data::store::cloud_connection_store
