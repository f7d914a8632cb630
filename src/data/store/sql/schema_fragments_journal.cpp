#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view journal_table() {
  return R"sql(

CREATE TABLE IF NOT EXISTS data_mutations (
  operation_id TEXT PRIMARY KEY,
  operation TEXT NOT NULL,
  request_digest TEXT NOT NULL CHECK (length(request_digest) = 64),
  entity_kind TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  result_json TEXT NOT NULL CHECK (json_valid(result_json)),
  result_digest TEXT NOT NULL CHECK (length(result_digest) = 64),
  committed_at_ms INTEGER NOT NULL CHECK (committed_at_ms >= 0)
);)sql";
}

}  // namespace vask::data::store::schema_fragments
