// The store reads that a turn's mod context and a chat's tag registry need: the active agent's mod
// access, the chat's project, the installed mods with their verified packages, a project's bound
// mods and the mod tag registry. The store answers them; tests use an in-memory catalog.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/agent_records.hpp"
#include "data/native_data_error.hpp"
#include "mods/mod_catalog_records.hpp"

namespace vask::data {

struct VerifiedEnabledMod {
  std::string mod_id;
  std::shared_ptr<const mods::VerifiedModSnapshot> snapshot;
};

class ModCatalog {
 public:
  virtual ~ModCatalog() = default;

  // The chat's active agent's flag and bound mods; every enabled mod without an agent.
  virtual std::expected<AgentModAccess, NativeDataError> agent_mod_access_for_session(
      std::string_view session_id) const = 0;
  // The chat's project, or nothing for a chat outside projects.
  virtual std::expected<std::optional<std::string>, NativeDataError> chat_session_project_id(
      std::string_view session_id) const = 0;
  // The installed mods, each package revalidated.
  virtual std::expected<std::vector<mods::InstalledModRecord>, NativeDataError>
  list_installed_mods() const = 0;
  // The verified view of one mod's package.
  virtual std::expected<std::shared_ptr<const mods::VerifiedModSnapshot>, NativeDataError>
  verified_mod_runtime_metadata(std::string_view mod_id) const = 0;
  // The enabled mods whose packages verify, by mod id.
  virtual std::expected<std::vector<VerifiedEnabledMod>, NativeDataError> verified_enabled_mods()
      const = 0;
  // The distinct mods bound to an active project, by mod id.
  virtual std::expected<std::vector<std::string>, NativeDataError> project_bound_mod_ids(
      std::string_view project_id) const = 0;
  // The mod tags of the global scope and the project; "mod_tag_collision" when two mods claim one.
  virtual std::expected<std::vector<mods::ModTagRecord>, NativeDataError> mod_tag_registry(
      std::optional<std::string_view> project_id) const = 0;
};

}  // namespace vask::data
