// Applies the turn's accepted evidence mapping to its research projection: every coverage row
// marked covered or not by the mapping's support, the mapping recorded, and the completion
// status, failure code and research disposition set from the unsupported required propositions.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"

namespace vask::turns::runtime {

// Requires: `unsupported_required` is what the binding of `mapping` found unsupported among the
// required propositions. Errors: "the adjudicated research evidence mapping is invalid" or
// "... schema is unsupported", "the unsupported required proposition list contains duplicates",
// "the projected research result is not an object", "the projected research coverage is
// unavailable" (all leaving `projection` unchanged), and "the adjudicated unsupported proposition
// set is inconsistent" (the rows' covered marks stay written).
std::expected<void, std::string_view> apply_research_evidence_adjudication_to_projection(
    foundation::Json& projection, const foundation::Json& mapping,
    const std::vector<std::string>& unsupported_required);

}  // namespace vask::turns::runtime
