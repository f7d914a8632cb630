// Content-free descriptions of a research plan the model wrote: which known members its objects
// have and of what kinds, how many propositions and queries it holds. Never a value of the plan.
#pragma once

#include "foundation/json.hpp"

namespace vask::turns::tool_proposals {

// One row for each of the first six elements of `propositions` (none when it is not an array):
// the object_shape_signature of the proposition, of its `freshness` and of its
// `sourceRequirement` (else `source_requirement`), each against its known member names.
foundation::Json research_proposition_shape_rows(const foundation::Json& propositions);

// The shape of `plan`: `root`, `propositionCount`, `propositions` (the first six rows),
// `queryCount`, `queries` (the first ten query signatures) and `limits`.
foundation::Json research_plan_shape_signature(const foundation::Json& plan);

}  // namespace vask::turns::tool_proposals
