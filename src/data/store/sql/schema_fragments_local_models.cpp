#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view local_model_tables() {
  return R"sql(

CREATE TABLE IF NOT EXISTS local_models (
  model_id TEXT PRIMARY KEY CHECK (model_id GLOB 'local_model_*'),
  display_name TEXT NOT NULL CHECK (length(trim(display_name)) BETWEEN 1 AND 160),
  architecture TEXT NOT NULL CHECK (length(trim(architecture)) BETWEEN 1 AND 160),
  canonical_path TEXT NOT NULL UNIQUE,
  byte_length INTEGER NOT NULL CHECK (byte_length > 0),
  sha256 TEXT NOT NULL CHECK (length(sha256) = 64),
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  modified_seconds INTEGER NOT NULL,
  modified_nanoseconds INTEGER NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0 CHECK (is_default IN (0, 1)),
  added_at_ms INTEGER NOT NULL CHECK (added_at_ms >= 0),
  verified_at_ms INTEGER NOT NULL CHECK (verified_at_ms >= added_at_ms)
);
CREATE TABLE IF NOT EXISTS local_model_display_names (
  model_id TEXT PRIMARY KEY CHECK (length(trim(model_id)) BETWEEN 1 AND 240),
  display_name TEXT NOT NULL CHECK (length(trim(display_name)) BETWEEN 1 AND 160),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);)sql";
}

}  // namespace vask::data::store::schema_fragments
