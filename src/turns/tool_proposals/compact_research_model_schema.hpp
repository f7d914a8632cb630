// The compact argument schema of `web.public.research`: the model writes an objective, a mode and
// propositions named by short keys with the queries that serve them; the research plan decoder
// expands that into a full plan.
#pragma once

#include "foundation/json.hpp"

namespace vask::turns::tool_proposals {

// A fresh copy of the schema; members stand in their fixed order. Every object is closed and
// requires all of its properties; open values are nullable.
foundation::Json compact_research_model_schema();

}  // namespace vask::turns::tool_proposals
