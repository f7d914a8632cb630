// The explicit tags a chat offers: the built-in tags with their availability for the turn's
// manifest and air-gap mode, and the mod tags of the chat's project, under a digest that binds
// both.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/mod_catalog.hpp"
#include "explicit_tags/explicit_tag_definitions.hpp"
#include "foundation/record.hpp"
#include "mods/mod_catalog_records.hpp"
#include "routing/capability_manifest.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::selection {

struct ExplicitTagRegistryV1 {
  std::uint16_t schema_version = 1;
  std::string registry_digest;
  std::vector<explicit_tags::ExplicitTagDefinitionV1> tags;
  std::vector<mods::ModTagRecord> mod_tags;

  friend bool operator==(const ExplicitTagRegistryV1&, const ExplicitTagRegistryV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ExplicitTagRegistryV1;
    return open_record("ExplicitTagRegistryV1", required(&T::schema_version, "schemaVersion"),
                       required(&T::registry_digest, "registryDigest"),
                       required(&T::tags, "tags"), required(&T::mod_tags, "modTags"));
  }
};

// The built-in registry: the 16 listed tags against `manifest` and air-gap mode (read once), the
// built-in digest and no mod tags. Never fails.
ExplicitTagRegistryV1 list_explicit_tags(const routing::CapabilityManifest& manifest);

namespace runtime_mods {

// The built-in registry with the mod tags of the session's project (the global ones without a
// session or project). Colliding mod tags hide every mod tag and keep the built-in digest;
// otherwise any mod tag replaces the digest with that of {"system", "projectId", "mods"}.
// Errors (stage "mod_tags", no turn id): the store's.
std::expected<ExplicitTagRegistryV1, ChatTurnError> registry(
    const data::ModCatalog& catalog, std::optional<std::string_view> session_id,
    const routing::CapabilityManifest& manifest);

}  // namespace runtime_mods
}  // namespace vask::turns::selection
