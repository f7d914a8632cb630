#include "data/store/sql/internal/schema_fragments.hpp"

#include <string>

namespace vask::data::store::schema_fragments {

std::string_view profile_settings_columns() {
  return R"sql((
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  schema_version INTEGER NOT NULL CHECK (schema_version = 1),
  display_name TEXT,
  locale_id TEXT NOT NULL DEFAULT 'en-US',
  appearance TEXT NOT NULL DEFAULT 'cool' CHECK (appearance IN ('cool', 'creme', 'dark', 'system')),
  cloud_permitted INTEGER NOT NULL DEFAULT 0 CHECK (cloud_permitted IN (0, 1)),
  default_provider_id TEXT,
  default_model_id TEXT,
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
))sql";
}

std::string_view profile_tables() {
  static const std::string tables =
      "\n\nCREATE TABLE IF NOT EXISTS profile_settings " +
      std::string(profile_settings_columns()) + R"sql(;
CREATE TABLE IF NOT EXISTS enterprise_security_settings (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  air_gap_mode INTEGER NOT NULL DEFAULT 0 CHECK (air_gap_mode IN (0, 1)),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
INSERT OR IGNORE INTO enterprise_security_settings(singleton,air_gap_mode,updated_at_ms)
VALUES(1,0,0);
CREATE TABLE IF NOT EXISTS profile_personalization (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  pronouns TEXT NOT NULL DEFAULT '',
  role_and_work TEXT NOT NULL DEFAULT '',
  background TEXT NOT NULL DEFAULT '',
  timezone TEXT NOT NULL DEFAULT '',
  languages TEXT NOT NULL DEFAULT '',
  expertise TEXT NOT NULL DEFAULT '',
  interests TEXT NOT NULL DEFAULT '',
  priorities TEXT NOT NULL DEFAULT '',
  current_projects TEXT NOT NULL DEFAULT '',
  vask_context TEXT NOT NULL DEFAULT '',
  response_guidance TEXT NOT NULL DEFAULT '',
  default_tone TEXT NOT NULL DEFAULT '',
  response_length TEXT NOT NULL DEFAULT '',
  formatting_style TEXT NOT NULL DEFAULT '',
  boundaries TEXT NOT NULL DEFAULT '',
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);)sql";
  return tables;
}

std::string_view telemetry_table() {
  return R"sql(

-- A random installation identifier, never derived from profile or hardware data.
CREATE TABLE IF NOT EXISTS anonymous_telemetry_preferences (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  client_id TEXT NOT NULL CHECK (length(client_id) = 36)
);)sql";
}

std::string_view analytics_consent_table() {
  return R"sql(
-- Consent is independent of existing identifiers, cloud routing and locale.
CREATE TABLE IF NOT EXISTS analytics_consent (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  analytics_enabled INTEGER NOT NULL DEFAULT 0 CHECK (analytics_enabled IN (0,1))
);
INSERT OR IGNORE INTO analytics_consent(singleton,analytics_enabled) VALUES(1,0);)sql";
}

}  // namespace vask::data::store::schema_fragments
