// Research coverage restated over the evidence admitted into a compact research projection, so
// the model is never told a proposition is covered by evidence it does not see, and the evidence
// identities of a projection's citations for its integrity check.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"

namespace vask::turns::selection {

// The registrable domain of an http or https URL: the host lower-cased without trailing dots,
// cut to its last two labels (three after "ac", "co", "com", "edu", "gov", "net" or "org" before
// a two-letter last label); "localhost" and IP addresses as they are. Nothing for anything else.
std::optional<std::string> normalized_research_domain(std::string_view text);

using AdmittedEvidenceIds = std::set<std::string, std::less<>>;
using EvidenceRecordsById = std::map<std::string, foundation::Json, std::less<>>;

// One projected entry per coverage entry, in order: the admitted evidence ids, the claimed origins
// that admitted evidence supports (one per domain, the later claim winning, in domain order), the
// effective minimums and the recomputed verdict, which counts distinct evidence ids. Nothing when
// an entry or an admitted record cannot be projected.
std::optional<std::vector<foundation::Json>> project_proposition_coverage(
    std::span<const foundation::Json> coverage, const AdmittedEvidenceIds& admitted,
    const EvidenceRecordsById& evidence_records);

// The "evidenceId" of every citation, in order, duplicates kept. Errors: "the research projection
// has an invalid evidence identity" at the first citation without a non-empty text id.
std::expected<std::vector<std::string>, std::string> projection_citation_evidence_ids(
    std::span<const foundation::Json> citations);

}  // namespace vask::turns::selection
