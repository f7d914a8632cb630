#include "data/store/local_models/local_model_store.hpp"

#include <sys/stat.h>

#include <string>
#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "model_registry/binding_verification.hpp"

namespace vask::data::store::local_model_store {

namespace {

using model_registry::LocalModelBinding;
using model_registry::LocalModelRecord;
using model_registry::LocalModelState;

constexpr std::string_view kSelectColumns =
    "SELECT model_id, display_name, architecture, canonical_path, byte_length, sha256, device, "
    "inode, modified_seconds, modified_nanoseconds, is_default, added_at_ms, verified_at_ms "
    "FROM local_models ";

SqlResult<LocalModelBinding> binding_row(const Statement& row) {
  auto columns = read_columns<std::string, std::string, std::string, std::string>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [model_id, architecture, path, sha256] = *columns;
  return LocalModelBinding{std::move(model_id), std::move(architecture), std::move(path),
                           std::move(sha256), false};
}

SqlResult<std::int64_t> count_of(Connection& connection, std::string_view sql,
                                 std::string_view model_id) {
  return query_single_row(
      connection, sql, [](const Statement& row) { return row.column_i64(0); }, model_id);
}

std::uint64_t assignments(const model_registry::ModelDependencySummary& summary) {
  return summary.agent_count + summary.chat_count + (summary.profile_default ? 1 : 0);
}

}  // namespace

LocalModelState local_model_file_state(const std::filesystem::path& path,
                                       std::uint64_t byte_length, std::int64_t device,
                                       std::uint64_t inode, std::int64_t modified_seconds,
                                       std::int64_t modified_nanoseconds) {
  struct stat metadata {};
  if (::stat(path.c_str(), &metadata) != 0) return LocalModelState::missing;
  const bool same = S_ISREG(metadata.st_mode) &&
                    static_cast<std::uint64_t>(metadata.st_size) == byte_length &&
                    static_cast<std::int64_t>(metadata.st_dev) == device &&
                    static_cast<std::uint64_t>(metadata.st_ino) == inode &&
                    metadata.st_mtim.tv_sec == modified_seconds &&
                    metadata.st_mtim.tv_nsec == modified_nanoseconds;
  return same ? LocalModelState::ready : LocalModelState::changed;
}

SqlResult<LocalModelRecord> local_model_row(const Statement& row) {
  auto columns = read_columns<std::string, std::string, std::string, std::string, std::int64_t,
                              std::string, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                              std::int64_t, std::int64_t, std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [model_id, display_name, architecture, path, byte_length, sha256, device, inode, seconds,
         nanoseconds, is_default, added_at, verified_at] = *columns;
  LocalModelRecord record;
  record.model_id = std::move(model_id);
  record.display_name = std::move(display_name);
  record.architecture = std::move(architecture);
  record.byte_length = static_cast<std::uint64_t>(byte_length);
  record.state = local_model_file_state(path, record.byte_length, device,
                                        static_cast<std::uint64_t>(inode), seconds, nanoseconds);
  record.is_default = is_default != 0;
  record.added_at_ms = added_at;
  record.verified_at_ms = verified_at;
  return record;
}

std::expected<LocalModelRecord, NativeDataError> select_local_model(Connection& connection,
                                                                    std::string_view model_id) {
  auto row = query_single_row(connection, std::string(kSelectColumns) + "WHERE model_id = ?1",
                              local_model_row, model_id);
  if (row) return std::move(*row);
  if (row.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found(kLocalModelEntity));
  }
  return std::unexpected(row.error().storage());
}

std::expected<LocalModelRecord, NativeDataError> select_built_in_model(Connection& connection) {
  LocalModelRecord record = model_registry::built_in_record();
  auto name = query_rows(
      connection, "SELECT display_name FROM local_model_display_names WHERE model_id = ?1",
      [](const Statement& row) { return row.column_text(0); }, model_registry::kBuiltInModelId);
  if (!name) return std::unexpected(name.error().storage());
  if (!name->empty()) record.display_name = std::move(name->front());
  return record;
}

std::expected<model_registry::ModelDependencySummary, NativeDataError> local_model_dependencies(
    Connection& connection, std::string_view model_id) {
  auto agents = count_of(connection,
                         "SELECT count(*) FROM agents WHERE provider_id IS NULL AND model_id = ?1",
                         model_id);
  if (!agents) return std::unexpected(agents.error().storage());
  auto chats = count_of(
      connection,
      "SELECT count(*) FROM chat_sessions WHERE provider_id IS NULL AND model_id = ?1", model_id);
  if (!chats) return std::unexpected(chats.error().storage());
  model_registry::ModelDependencySummary summary;
  summary.agent_count = static_cast<std::uint64_t>(*agents);
  summary.chat_count = static_cast<std::uint64_t>(*chats);
  return summary;
}

std::expected<std::vector<LocalModelRecord>, NativeDataError> list_local_models(
    const DataStore& store) {
  using Listing = std::expected<std::vector<LocalModelRecord>, NativeDataError>;
  return with_connection(store, [](Connection& connection) -> Listing {
    auto built_in = select_built_in_model(connection);
    if (!built_in) return std::unexpected(std::move(built_in.error()));
    auto built_in_uses = local_model_dependencies(connection, model_registry::kBuiltInModelId);
    if (!built_in_uses) return std::unexpected(std::move(built_in_uses.error()));
    built_in->assignment_count = assignments(*built_in_uses);

    auto rows = query_rows(connection,
                           std::string(kSelectColumns) +
                               "ORDER BY is_default DESC, lower(display_name), model_id",
                           local_model_row);
    if (!rows) return std::unexpected(rows.error().storage());
    for (LocalModelRecord& row : *rows) {
      auto uses = local_model_dependencies(connection, row.model_id);
      if (!uses) return std::unexpected(std::move(uses.error()));
      row.assignment_count = assignments(*uses);
      if (row.is_default) built_in->is_default = false;
    }
    Listing::value_type listing;
    listing.reserve(rows->size() + 1);
    listing.push_back(std::move(*built_in));
    for (LocalModelRecord& row : *rows) listing.push_back(std::move(row));
    return listing;
  });
}

std::expected<LocalModelBinding, NativeDataError> registered_binding(const DataStore& store,
                                                                     std::string_view model_id) {
  return with_connection(
      store, [&](Connection& connection) -> std::expected<LocalModelBinding, NativeDataError> {
        auto row = query_single_row(connection,
                                    "SELECT model_id, architecture, canonical_path, sha256 "
                                    "FROM local_models WHERE model_id = ?1",
                                    binding_row, model_id);
        if (row) return std::move(*row);
        if (row.error().kind == SqlErrorKind::no_row) {
          return std::unexpected(NativeDataError::not_found(kLocalModelEntity));
        }
        return std::unexpected(row.error().storage());
      });
}

std::expected<LocalModelBinding, NativeDataError> resolve_local_model(const DataStore& store,
                                                                      std::string_view model_id) {
  if (model_id == model_registry::kBuiltInModelId) return model_registry::built_in_binding();
  auto binding = registered_binding(store, model_id);
  if (!binding) return binding;
  if (auto verified = model_registry::verify_binding(*binding); !verified) {
    return std::unexpected(std::move(verified.error()));
  }
  return binding;
}

std::expected<LocalModelBinding, NativeDataError> default_local_model(const DataStore& store) {
  auto marked = with_connection(
      store, [](Connection& connection) -> std::expected<std::string, NativeDataError> {
        auto ids = query_rows(
            connection,
            "SELECT model_id FROM local_models WHERE is_default = 1 ORDER BY model_id LIMIT 1",
            [](const Statement& row) { return row.column_text(0); });
        if (!ids) return std::unexpected(ids.error().storage());
        return ids->empty() ? std::string(model_registry::kBuiltInModelId)
                            : std::move(ids->front());
      });
  if (!marked) return std::unexpected(std::move(marked.error()));
  return resolve_local_model(store, *marked);
}

}  // namespace vask::data::store::local_model_store
