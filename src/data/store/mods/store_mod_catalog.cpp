#include "data/store/mods/store_mod_catalog.hpp"

#include <utility>

#include "data/store/agent_store/chat_agent_binding.hpp"
#include "data/store/conversation/conversation_sessions.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {
namespace {

NativeDataError unavailable() {
  return NativeDataError::make(kModCatalogUnavailable,
                               "installed mod packages cannot be verified yet");
}

SqlResult<std::int64_t> integer_row(const Statement& row) {
  auto columns = read_columns<std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  return std::get<0>(*columns);
}

}  // namespace

std::expected<AgentModAccess, NativeDataError> StoreModCatalog::agent_mod_access_for_session(
    std::string_view session_id) const {
  return store::agent_mod_access_for_session(store_, session_id);
}

std::expected<std::optional<std::string>, NativeDataError>
StoreModCatalog::chat_session_project_id(std::string_view session_id) const {
  auto session = get_chat_session(store_, session_id);
  if (!session) return std::unexpected(std::move(session.error()));
  return std::move(session->project_id);
}

std::expected<std::int64_t, NativeDataError> StoreModCatalog::installed_count(
    bool enabled_only) const {
  return with_connection(
      store_, [&](Connection& connection) -> std::expected<std::int64_t, NativeDataError> {
        auto count = query_single_row(connection,
                                      enabled_only
                                          ? "SELECT count(*) FROM installed_mods WHERE enabled = 1"
                                          : "SELECT count(*) FROM installed_mods",
                                      integer_row);
        if (!count) return std::unexpected(count.error().storage());
        return *count;
      });
}

std::expected<std::vector<mods::InstalledModRecord>, NativeDataError>
StoreModCatalog::list_installed_mods() const {
  auto count = installed_count(false);
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count != 0) return std::unexpected(unavailable());
  return std::vector<mods::InstalledModRecord>{};
}

std::expected<std::shared_ptr<const mods::VerifiedModSnapshot>, NativeDataError>
StoreModCatalog::verified_mod_runtime_metadata(std::string_view) const {
  return std::unexpected(unavailable());
}

std::expected<std::vector<VerifiedEnabledMod>, NativeDataError>
StoreModCatalog::verified_enabled_mods() const {
  auto count = installed_count(true);
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count != 0) return std::unexpected(unavailable());
  return std::vector<VerifiedEnabledMod>{};
}

std::expected<std::vector<std::string>, NativeDataError> StoreModCatalog::project_bound_mod_ids(
    std::string_view) const {
  return std::vector<std::string>{};
}

std::expected<std::vector<mods::ModTagRecord>, NativeDataError> StoreModCatalog::mod_tag_registry(
    std::optional<std::string_view>) const {
  auto count = installed_count(true);
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count != 0) return std::unexpected(unavailable());
  return std::vector<mods::ModTagRecord>{};
}

}  // namespace vask::data::store
