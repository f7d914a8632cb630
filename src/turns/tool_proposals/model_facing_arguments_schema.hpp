// The one place that decides which argument schema the content model is shown for a capability:
// the compact workbook and research schemas, or the direct-turn schema, split into one variant per
// way of naming the place for the file capabilities that read, write or list.
#pragma once

#include <string_view>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// The schema of `capability_id` (compared byte for byte). `declared_schema` is the descriptor's
// downstream model schema, only handed to direct_turn_model_schema, whose error passes through.
ToolProposalResult<foundation::Json> model_facing_arguments_schema(
    std::string_view capability_id, const foundation::Json& declared_schema);

}  // namespace vask::turns::tool_proposals
