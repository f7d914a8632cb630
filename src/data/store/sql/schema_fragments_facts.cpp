#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view trusted_fact_set_table() {
  return R"sql(
CREATE TABLE IF NOT EXISTS trusted_fact_sets (
  fact_set_id TEXT PRIMARY KEY CHECK (fact_set_id GLOB 'factset_*'),
  session_id TEXT NOT NULL REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  origin_turn_id TEXT NOT NULL UNIQUE REFERENCES completed_turns(turn_id) ON DELETE CASCADE,
  fact_set_json TEXT NOT NULL CHECK (json_valid(fact_set_json)),
  fact_set_digest TEXT NOT NULL CHECK (length(fact_set_digest) = 64),
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0)
);)sql";
}

}  // namespace vask::data::store::schema_fragments
