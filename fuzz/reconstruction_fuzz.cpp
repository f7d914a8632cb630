// Schema projection reconstruction of any value against any schema (first line: the schema; the
// rest: the value): never throws, and its bounded moves agree with the moves it recorded.
#include <algorithm>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "fuzz_target.hpp"
#include "turns/tool_proposals/schema_projection_reconstruction.hpp"

namespace vask::fuzz {

std::string fuzz_outcome(std::string_view data) {
  using namespace turns::tool_proposals;
  const auto line_end = data.find('\n');
  if (line_end == std::string_view::npos) return "no value";
  const auto schema = foundation::read_json(data.substr(0, line_end));
  auto value = foundation::read_json(data.substr(line_end + 1));
  if (!schema || !value) return "unreadable";
  std::vector<SchemaProjectionMoveV2> moves;
  const auto reconciled = reconcile_schema_projection(*value, *schema, "$", moves);
  const BoundedSchemaProjectionMoves bounded = bounded_schema_projection_moves(moves);
  require(bounded.count == std::min<std::size_t>(moves.size(), 65535), "the move count");
  require(bounded.moves.size() == std::min(moves.size(), kMaxSchemaProjectionMoves),
          "the first moves are kept");
  require(bounded.truncated == (moves.size() > kMaxSchemaProjectionMoves), "the truncation flag");
  const std::string verdict = reconciled ? "reconciled" : reconciled.error().debug_rendering();
  return verdict + "|" + std::to_string(moves.size()) + "|" +
         foundation::write_compact_json(*value);
}

}  // namespace vask::fuzz
