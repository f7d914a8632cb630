#include "data/store/providers/provider_store.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "data/store/journal/accessors.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"
#include "provider_catalog/built_in_providers.hpp"

namespace vask::data::store::provider_store {

namespace {

using provider_catalog::CloudModelDescriptor;
using provider_catalog::CloudProviderDescriptor;
using VersionParts = std::array<std::uint32_t, 3>;

constexpr std::size_t kMaxRemoteModels = 100;
constexpr std::size_t kMaxModelIdBytes = 240;
constexpr std::uint32_t kMinContextWindow = 2048;

// A version's place in the order of catalogs: readable versions above unreadable ones.
using VersionRank = std::tuple<bool, VersionParts>;

VersionRank rank_of(std::string_view version) {
  std::optional<VersionParts> parts = catalog_version_parts(version);
  return parts ? VersionRank{true, *parts} : VersionRank{false, VersionParts{}};
}

struct CatalogRow {
  std::string version;
  std::int64_t fetched_at_ms;
};

// The version of the newest cached catalog, or nothing.
SqlResult<std::optional<std::string>> newest_version(Connection& connection) {
  auto rows = query_rows(
      connection, "SELECT catalog_version, fetched_at_ms FROM remote_model_catalog",
      [](const Statement& row) {
        return read_record<CatalogRow>(row, &CatalogRow::version, &CatalogRow::fetched_at_ms);
      });
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::optional<std::string>();
  auto newest = std::ranges::max_element(*rows, {}, [](const CatalogRow& row) {
    return std::tuple(rank_of(row.version), row.fetched_at_ms);
  });
  return std::optional<std::string>(std::move(newest->version));
}

SqlResult<RemoteCatalogCache> read_catalog_row(Connection& connection, std::string_view version) {
  return query_single_row(
      connection,
      "SELECT catalog_version, fetched_at_ms, etag, catalog_json, signature "
      "FROM remote_model_catalog WHERE catalog_version = ?1",
      [](const Statement& row) {
        return read_record<RemoteCatalogCache>(
            row, &RemoteCatalogCache::catalog_version, &RemoteCatalogCache::fetched_at_ms,
            &RemoteCatalogCache::etag, &RemoteCatalogCache::catalog_json,
            &RemoteCatalogCache::signature);
      },
      version);
}

bool is_https_origin(std::string_view origin) {
  if (!origin.starts_with("https://")) return false;
  const std::string_view authority = origin.substr(8);
  return !authority.empty() && authority.find_first_of("@/?#\\ ") == std::string_view::npos;
}

bool passes_entry_checks(const CloudProviderDescriptor& entry) {
  if (!is_https_origin(entry.origin)) return false;
  if (entry.endpoint_path.empty() || entry.endpoint_path.front() != '/') return false;
  if (entry.models.empty() || entry.models.size() > kMaxRemoteModels) return false;
  if (!entry.model(entry.default_model_id)) return false;
  for (const CloudModelDescriptor& model : entry.models) {
    if (foundation::trim_white_space(model.model_id).empty()) return false;
    if (model.model_id.size() > kMaxModelIdBytes) return false;
    if (model.context_window < kMinContextWindow || model.max_output_tokens < 1) return false;
  }
  return true;
}

// The checked entries of a cached catalog that may replace built-in ones; nothing when the
// catalog does not qualify as a whole.
std::vector<CloudProviderDescriptor> usable_remote_entries(const RemoteCatalogCache& cache) {
  std::optional<VersionParts> parts = catalog_version_parts(cache.catalog_version);
  if (!parts || *parts < kMinimumRemoteCatalogVersion) return {};
  foundation::Result<foundation::Json> json = foundation::read_json(cache.catalog_json);
  if (!json || !json->is_array()) return {};
  std::vector<CloudProviderDescriptor> entries;
  for (const foundation::Json& element : *json) {
    auto entry = provider_catalog::read_cloud_provider_descriptor(element);
    if (!entry) return {};
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace

std::optional<VersionParts> catalog_version_parts(std::string_view version) {
  VersionParts parts{};
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::size_t dot = version.find('.');
    const bool last = index + 1 == parts.size();
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const std::string_view piece = version.substr(0, dot);
    if (piece.empty() || piece.front() == '+' || piece.front() == '-') return std::nullopt;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[index]);
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    if (!last) version.remove_prefix(dot + 1);
  }
  if (parts[0] >= 2000) return std::nullopt;
  return parts;
}

std::expected<std::optional<RemoteCatalogCache>, NativeDataError> latest_remote_catalog(
    const DataStore& store) {
  return with_connection(
      store,
      [](Connection& connection)
          -> std::expected<std::optional<RemoteCatalogCache>, NativeDataError> {
        SqlResult<std::optional<std::string>> newest = newest_version(connection);
        if (!newest) return std::unexpected(newest.error().storage());
        if (!*newest) return std::optional<RemoteCatalogCache>();
        SqlResult<RemoteCatalogCache> row = read_catalog_row(connection, **newest);
        if (!row) return std::unexpected(row.error().storage());
        return std::optional<RemoteCatalogCache>(std::move(*row));
      });
}

std::expected<std::optional<RemoteCatalogSyncState>, NativeDataError> remote_catalog_sync_state(
    const DataStore& store) {
  auto latest = latest_remote_catalog(store);
  if (!latest) return std::unexpected(std::move(latest.error()));
  if (!*latest) return std::optional<RemoteCatalogSyncState>();
  return std::optional<RemoteCatalogSyncState>(
      RemoteCatalogSyncState{std::move((*latest)->etag), (*latest)->fetched_at_ms});
}

std::expected<void, NativeDataError> cache_remote_catalog(const DataStore& store,
                                                          std::string_view catalog_version,
                                                          const std::optional<std::string>& etag,
                                                          std::string_view catalog_json,
                                                          std::string_view signature) {
  using Outcome = std::expected<void, NativeDataError>;
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Outcome {
        SqlResult<Transaction> transaction = Transaction::begin(connection);
        if (!transaction) return std::unexpected(transaction.error().storage());
        SqlResult<std::optional<std::string>> newest = newest_version(connection);
        if (!newest) return std::unexpected(newest.error().storage());
        if (*newest && rank_of(catalog_version) < rank_of(**newest)) {
          return std::unexpected(NativeDataError::make(
              kCatalogVersionOlder, "the catalog is older than the newest cached catalog"));
        }
        SqlResult<Statement> statement = connection.prepare(
            "INSERT INTO remote_model_catalog "
            "(catalog_version, fetched_at_ms, etag, catalog_json, signature) "
            "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(catalog_version) DO UPDATE SET "
            "fetched_at_ms = excluded.fetched_at_ms, etag = excluded.etag, "
            "catalog_json = excluded.catalog_json, signature = excluded.signature");
        if (!statement) return std::unexpected(statement.error().storage());
        if (SqlStatus bound = statement->bind_all(catalog_version, foundation::unix_time_ms_i64(),
                                                  etag, catalog_json, signature);
            !bound) {
          return std::unexpected(bound.error().storage());
        }
        if (SqlStatus done = statement->execute(); !done) {
          return std::unexpected(done.error().storage());
        }
        if (SqlStatus committed = transaction->commit(); !committed) {
          return std::unexpected(committed.error().storage());
        }
        return {};
      },
      [](const AccessFailure& failure) -> Outcome {
        if (failure.reason == AccessFailureReason::write_lock_broken) {
          return std::unexpected(
              NativeDataError::make(kDataLockFailed, "catalog cache lock unavailable"));
        }
        return std::unexpected(failure.error);
      });
}

std::expected<std::vector<CloudProviderDescriptor>, NativeDataError> list_custom_cloud_providers(
    const DataStore& store) {
  using Outcome = std::expected<std::vector<CloudProviderDescriptor>, NativeDataError>;
  return with_connection(store, [](Connection& connection) -> Outcome {
    auto rows = query_rows(
        connection,
        "SELECT provider_id, display_name, origin, endpoint_path, model_ids_json "
        "FROM custom_cloud_providers ORDER BY created_at_ms, provider_id",
        [](const Statement& row) {
          return read_columns<std::string, std::string, std::string, std::string, std::string>(row);
        });
    if (!rows) return std::unexpected(rows.error().storage());
    std::vector<CloudProviderDescriptor> providers;
    for (auto& [provider_id, display_name, origin, endpoint_path, model_ids_json] : *rows) {
      CloudProviderDescriptor descriptor;
      descriptor.provider_id = std::move(provider_id);
      descriptor.display_name = std::move(display_name);
      descriptor.origin = std::move(origin);
      descriptor.endpoint_path = std::move(endpoint_path);
      auto model_ids = foundation::read_json_value<std::vector<std::string>>(
          foundation::read_json(model_ids_json).value_or(foundation::Json()));
      if (!model_ids || model_ids->empty()) {
        return std::unexpected(NativeDataError::corrupt("custom_provider", "model_ids_json"));
      }
      descriptor.display_name_key = descriptor.display_name;
      descriptor.protocol = provider_catalog::ProviderProtocol::open_ai_chat_completions;
      descriptor.supports_strict_json_schema = false;
      descriptor.default_model_id = model_ids->front();
      for (std::string& id : *model_ids) {
        descriptor.models.push_back(
            {id, id, kCustomModelContextWindow, kCustomModelMaxOutputTokens});
      }
      descriptor.custom = true;
      providers.push_back(std::move(descriptor));
    }
    return providers;
  });
}

std::expected<std::vector<CloudProviderDescriptor>, NativeDataError>
effective_cloud_provider_catalog(const DataStore& store) {
  std::vector<CloudProviderDescriptor> catalog;
  for (const provider_catalog::ProviderDescriptor& entry : provider_catalog::built_in_providers()) {
    catalog.push_back(provider_catalog::to_cloud_provider_descriptor(entry));
  }
  auto latest = latest_remote_catalog(store);
  if (!latest) return std::unexpected(std::move(latest.error()));
  if (*latest) {
    for (CloudProviderDescriptor& remote : usable_remote_entries(**latest)) {
      if (!passes_entry_checks(remote)) continue;
      for (CloudProviderDescriptor& built_in : catalog) {
        if (built_in.provider_id != remote.provider_id) continue;
        for (const CloudModelDescriptor& model : built_in.models) {
          if (!remote.model(model.model_id)) remote.models.push_back(model);
        }
        built_in = std::move(remote);
        break;
      }
    }
  }
  auto custom = list_custom_cloud_providers(store);
  if (!custom) return std::unexpected(std::move(custom.error()));
  for (CloudProviderDescriptor& provider : *custom) catalog.push_back(std::move(provider));
  return catalog;
}

std::expected<CloudProviderDescriptor, NativeDataError> resolve_cloud_provider(
    const DataStore& store, std::string_view provider_id) {
  auto catalog = effective_cloud_provider_catalog(store);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  for (CloudProviderDescriptor& provider : *catalog) {
    if (provider.provider_id == provider_id) return std::move(provider);
  }
  return std::unexpected(
      NativeDataError::make("cloud_model_provider_invalid", "unknown cloud service"));
}

}  // namespace vask::data::store::provider_store
