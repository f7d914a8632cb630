// A mod catalog held in memory for tests: fill its members, or set `failure` to make every read
// answer that store error.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/mod_catalog.hpp"

namespace vask::test_support {

class InMemoryModCatalog final : public data::ModCatalog {
 public:
  std::map<std::string, data::AgentModAccess, std::less<>> agent_access;  // by session id
  std::map<std::string, std::string, std::less<>> session_projects;       // session → project
  std::vector<mods::InstalledModRecord> installed;
  std::map<std::string, std::shared_ptr<const mods::VerifiedModSnapshot>, std::less<>> snapshots;
  std::map<std::string, std::vector<std::string>, std::less<>> project_mods;
  std::vector<mods::ModTagRecord> tags;
  std::optional<data::NativeDataError> failure;

  // Installs `snapshot` as an enabled, verified mod.
  void install(mods::VerifiedModSnapshot snapshot) {
    installed.push_back({snapshot.mod_id, snapshot.name, true, "verified"});
    const std::string id = snapshot.mod_id;
    snapshots[id] = std::make_shared<const mods::VerifiedModSnapshot>(std::move(snapshot));
  }

  std::expected<data::AgentModAccess, data::NativeDataError> agent_mod_access_for_session(
      std::string_view session_id) const override {
    if (failure) return std::unexpected(*failure);
    const auto found = agent_access.find(session_id);
    return found == agent_access.end() ? data::AgentModAccess{} : found->second;
  }
  std::expected<std::optional<std::string>, data::NativeDataError> chat_session_project_id(
      std::string_view session_id) const override {
    if (failure) return std::unexpected(*failure);
    const auto found = session_projects.find(session_id);
    if (found == session_projects.end()) return std::nullopt;
    return found->second;
  }
  std::expected<std::vector<mods::InstalledModRecord>, data::NativeDataError>
  list_installed_mods() const override {
    if (failure) return std::unexpected(*failure);
    return installed;
  }
  std::expected<std::shared_ptr<const mods::VerifiedModSnapshot>, data::NativeDataError>
  verified_mod_runtime_metadata(std::string_view mod_id) const override {
    if (failure) return std::unexpected(*failure);
    const auto found = snapshots.find(mod_id);
    if (found == snapshots.end()) {
      return std::unexpected(data::NativeDataError::make("mod_not_found", "mod is not installed"));
    }
    return found->second;
  }
  std::expected<std::vector<data::VerifiedEnabledMod>, data::NativeDataError>
  verified_enabled_mods() const override {
    if (failure) return std::unexpected(*failure);
    std::vector<data::VerifiedEnabledMod> mods;
    for (const auto& record : installed) {
      if (record.enabled && record.integrity_state == "verified") {
        mods.push_back({record.mod_id, snapshots.at(record.mod_id)});
      }
    }
    std::ranges::sort(mods, {}, &data::VerifiedEnabledMod::mod_id);
    return mods;
  }
  std::expected<std::vector<std::string>, data::NativeDataError> project_bound_mod_ids(
      std::string_view project_id) const override {
    if (failure) return std::unexpected(*failure);
    const auto found = project_mods.find(project_id);
    return found == project_mods.end() ? std::vector<std::string>{} : found->second;
  }
  std::expected<std::vector<mods::ModTagRecord>, data::NativeDataError> mod_tag_registry(
      std::optional<std::string_view>) const override {
    if (failure) return std::unexpected(*failure);
    return tags;
  }
};

}  // namespace vask::test_support
