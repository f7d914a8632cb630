#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view installed_mod_table() {
  return R"sql(
CREATE TABLE IF NOT EXISTS installed_mods (
  mod_id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  version TEXT NOT NULL,
  author TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT 'general',
  enabled INTEGER NOT NULL DEFAULT 0 CHECK (enabled IN (0, 1)),
  integrity_state TEXT NOT NULL CHECK (integrity_state IN ('verified', 'invalid', 'missing')),
  package_digest TEXT NOT NULL CHECK (length(package_digest) = 64),
  capability_ids_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(capability_ids_json)),
  endpoint_hosts_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(endpoint_hosts_json)),
  installed_at_ms INTEGER NOT NULL CHECK (installed_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= installed_at_ms)
);)sql";
}

std::string_view mod_package_table() {
  return R"sql(

CREATE TABLE IF NOT EXISTS installed_mod_packages (
  mod_id TEXT PRIMARY KEY REFERENCES installed_mods(mod_id) ON DELETE CASCADE,
  installed_root TEXT NOT NULL UNIQUE,
  entrypoint TEXT NOT NULL,
  manifest_json TEXT NOT NULL CHECK (json_valid(manifest_json)),
  trust_state TEXT NOT NULL CHECK (trust_state IN ('reviewed', 'publisher_verified', 'unsigned')),
  file_count INTEGER NOT NULL CHECK (file_count > 0 AND file_count <= 256),
  byte_count INTEGER NOT NULL CHECK (byte_count >= 0 AND byte_count <= 209715200)
);)sql";
}

}  // namespace vask::data::store::schema_fragments
