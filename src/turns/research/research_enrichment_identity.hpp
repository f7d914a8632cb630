// Stable identities of the records a research turn adds to its plan (candidates, propositions,
// queries): the same record added to the same plan always gets the same id, whoever proposes it.
#pragma once

#include <expected>
#include <set>
#include <string>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::runtime {

// `prefix` followed by the lower-case hex SHA-256 of the compact JSON object {"contract":
// "vask.research_candidate_enrichment.v2", "plan": `plan_id`, "domain": `domain`, "payload":
// `payload`}; the id is added to `taken`. Errors: `mismatch_code` when the id is already taken
// (the same record proposed twice), with `taken` unchanged.
std::expected<std::string, std::string_view> stable_research_enrichment_identity(
    std::string_view prefix, std::string_view plan_id, std::string_view domain,
    const foundation::Json& payload, std::set<std::string, std::less<>>& taken,
    std::string_view mismatch_code);

}  // namespace vask::turns::runtime
