// The narrowing of a turn's first tool contract when it offers public research: the first plan
// may name no candidates and no subject, dimension or observed value on its propositions, and
// must give at least four queries. Candidates come later, from the evidence the plan finds.
#pragma once

#include <expected>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::runtime {

// Narrows the `web.public.research` tool's arguments schema and its proposal alternative in the
// output schema of `contract`, in place. Errors: one fixed sentence per missing part (for example
// "the initial tool contract has no public-research tool"); parts changed before it stay changed.
std::expected<void, std::string_view> constrain_initial_research_plan_contract(
    foundation::Json& contract);

// Narrows one arguments schema: a compact plan form (with "objective" and "mode") must be complete
// and stays as it is; the full form gets no candidates, null subject, dimension and observed
// value, and at least four queries. Errors: one fixed sentence per missing part.
std::expected<void, std::string_view> constrain_arguments_schema(foundation::Json& schema);

}  // namespace vask::turns::runtime
