// The one place that decides which argument schema the content model is shown for a capability:
// the compact workbook and research schemas, or the direct-turn schema, split into one variant per
// way of naming the place for the file capabilities that read, write or list; and the fixed
// schema onto which a source-backed Word proposal is rebuilt.
#pragma once

#include <string_view>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// The schema of `capability_id` (compared byte for byte). `declared_schema` is the descriptor's
// downstream model schema, only handed to direct_turn_model_schema, whose error passes through.
ToolProposalResult<foundation::Json> model_facing_arguments_schema(
    std::string_view capability_id, const foundation::Json& declared_schema);

// The schema of a whole proposal envelope holding exactly one source-backed executive Word
// proposal, onto which such a proposal is rebuilt: `proposals` of one item whose `arguments` are
// the source-backed Word schema (without an evidence list). Fixed; its digest is recorded.
foundation::Json source_backed_proposal_reconstruction_schema();

}  // namespace vask::turns::tool_proposals
