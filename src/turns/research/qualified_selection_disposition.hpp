// Applies the outcome of a qualified selection to the research projection: how many supported
// options the answer may present, whether the requested count was met, and the completion status,
// failure code and research disposition that follow. These replace what the evidence adjudication
// wrote. Pure; any thread.
#pragma once

#include <expected>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::runtime {

// For a projection whose "selectionMode" is "qualified_selection_v1", derives the qualified
// selection authority from `projection` and the adjudicated `mapping` and writes
// "supportedOptionCount", "requestedCountSatisfied", "completionStatus", "failureCode" and
// "researchDisposition" (replacing existing members in place, appending new ones). Any other
// projection is left as it was. Errors: the authority's sentence; the projection is then unchanged.
std::expected<void, std::string_view> apply_qualified_selection_disposition_to_projection(
    foundation::Json& projection, const foundation::Json& mapping);

}  // namespace vask::turns::runtime
