// The mod catalog over the store's tables. Agent mod access and the chat's project are read from
// their tables. Packages cannot be verified yet: while no mod is installed (or none enabled) the
// package reads answer empty; otherwise they answer "mod_catalog_unavailable" rather than report
// an unverified package as verified.
#pragma once

#include "data/mod_catalog.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

inline constexpr std::string_view kModCatalogUnavailable = "mod_catalog_unavailable";

class StoreModCatalog final : public ModCatalog {
 public:
  explicit StoreModCatalog(DataStore store) : store_(std::move(store)) {}

  std::expected<AgentModAccess, NativeDataError> agent_mod_access_for_session(
      std::string_view session_id) const override;
  std::expected<std::optional<std::string>, NativeDataError> chat_session_project_id(
      std::string_view session_id) const override;
  std::expected<std::vector<mods::InstalledModRecord>, NativeDataError> list_installed_mods()
      const override;
  std::expected<std::shared_ptr<const mods::VerifiedModSnapshot>, NativeDataError>
  verified_mod_runtime_metadata(std::string_view mod_id) const override;
  std::expected<std::vector<VerifiedEnabledMod>, NativeDataError> verified_enabled_mods()
      const override;
  // No table binds mods to projects yet, so no project has any.
  std::expected<std::vector<std::string>, NativeDataError> project_bound_mod_ids(
      std::string_view project_id) const override;
  std::expected<std::vector<mods::ModTagRecord>, NativeDataError> mod_tag_registry(
      std::optional<std::string_view> project_id) const override;

 private:
  // The number of installed mods, of enabled ones only when `enabled_only`.
  std::expected<std::int64_t, NativeDataError> installed_count(bool enabled_only) const;

  DataStore store_;
};

}  // namespace vask::data::store
