// Keeping the mod capabilities of the native tools in step with the verified enabled mods, and the
// readiness of installed mods.
#include <set>
#include <string>
#include <utility>

#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::runtime {

std::expected<void, std::string> TurnRuntime::refresh_mod_capabilities_locked(
    const data::store::DataStore&) {
  // No mod package can be installed on this build yet, so no mod is verified and enabled.
  return refresh_verified_mod_capabilities_locked({});
}

std::expected<void, std::string> TurnRuntime::refresh_verified_mod_capabilities_locked(
    std::span<const VerifiedModCapabilities> verified_mods) {
  std::set<std::string> declared;
  for (const VerifiedModCapabilities& mod : verified_mods) {
    declared.insert(mod.capability_ids.begin(), mod.capability_ids.end());
  }
  auto tools = native_tools_.write();
  if (!tools) return std::unexpected(std::string("the native execution tools is unavailable"));
  if (auto digest = (*tools)->manifest().digest(); !digest) {
    return std::unexpected(digest.error().message);
  }
  for (std::string_view id : kModCapabilityIds) static_cast<void>((*tools)->unregister(id));
  std::optional<std::string> registration_error;
  if (!declared.empty()) {
    registration_error = "enabled Mod capability registration failed: the Mod runtime is "
                         "unavailable";
  }
  auto digest = (*tools)->manifest().digest();
  if (registration_error) return std::unexpected(std::move(*registration_error));
  if (!digest) return std::unexpected(digest.error().message);
  return {};
}

std::expected<std::vector<data::InstalledModRecord>, data::NativeDataError>
TurnRuntime::mod_readiness(std::vector<data::InstalledModRecord> records) {
  auto tools = native_tools_.read();
  if (!tools) {
    return std::unexpected(
        data::NativeDataError::make("mod_runtime_busy", "native tools unavailable"));
  }
  for (data::InstalledModRecord& record : records) {
    if (record.integrity_state != "verified") {
      record.readiness_state = "incompatible";
      continue;
    }
    return std::unexpected(data::NativeDataError::make(
        "mod_runtime_unavailable", "verified Mod packages cannot be read on this build"));
  }
  return records;
}

}  // namespace vask::turns::runtime
