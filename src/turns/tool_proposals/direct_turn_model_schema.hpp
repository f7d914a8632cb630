// The argument schema that the content model must satisfy when it proposes one capability in a
// direct turn: fixed schemas for the file capabilities, the declared schema without its trusted
// root for the artifact tools, and the declared schema unchanged for everything else.
#pragma once

#include <string_view>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// The folder names a model may give as `location`, in schema order.
foundation::Json native_special_folder_names();

// The schema of `capability_id` (compared byte for byte) built from a copy of `declared_schema`,
// which is never changed. Errors: NativeSelectionRequired for "artifacts.export"; InvalidArguments
// when the declared schema of an artifact tool lacks its root key under `properties` or
// `required`.
ToolProposalResult<foundation::Json> direct_turn_model_schema(
    std::string_view capability_id, const foundation::Json& declared_schema);

}  // namespace vask::turns::tool_proposals
