// Rebuilds a model-written value into the shape of its authoritative schema: a member written one
// or more levels too high is moved to the one place whose schema owns it (or copied into every
// item of an array whose items require it), every move is recorded, and anything that cannot be
// placed without guessing fails with a coded error naming its path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/json.hpp"
#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::size_t kMaxSchemaProjectionMoves = 32;

// One step into a value: a member name or an array index.
using SchemaProjectionPathSegment = std::variant<std::string, std::size_t>;

// Reconciles `value` (at text path `path`) with `schema`, appending each move to `moves`. Errors:
// InvalidArgumentsAt with a "schema_projection_*" reason and the failing path; the value may then
// be partly rewritten, so callers work on a copy.
ToolProposalStatus reconcile_schema_projection(foundation::Json& value,
                                               const foundation::Json& schema,
                                               const std::string& path,
                                               std::vector<SchemaProjectionMoveV2>& moves);

// `base` followed by the segments: ".name" (privacy-safe) per member, "[i]" per index.
std::string schema_projection_path(std::string_view base,
                                   const std::vector<SchemaProjectionPathSegment>& segments);

struct BoundedSchemaProjectionMoves {
  std::vector<SchemaProjectionMoveV2> moves;  // the first 32, in recording order
  std::uint16_t count = 0;                    // all moves, saturated at 65535
  bool truncated = false;                     // more than 32
};
BoundedSchemaProjectionMoves bounded_schema_projection_moves(
    const std::vector<SchemaProjectionMoveV2>& moves);

}  // namespace vask::turns::tool_proposals
