// The view of one native tool result that the content model reads. Eight capabilities get a
// reduced view that keeps only what the answer may rest on, within a fixed evidence byte budget,
// with counts of what was left out and fixed instructions; any other result enters whole when it
// fits kEvidenceByteBudget and as its bounded head otherwise.
#pragma once

#include <string_view>

#include "foundation/json.hpp"
#include "turns/answers/evidence_projections.hpp"

namespace vask::turns::answers {

// Never fails and never changes `result`.
foundation::Json project_tool_result_for_content_model_with_context(
    std::string_view capability_id, const foundation::Json& result,
    const EvidenceProjections& projections);

}  // namespace vask::turns::answers
