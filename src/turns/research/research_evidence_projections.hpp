// Small, fixed JSON projections of research records for a research turn: the compact entry of one
// cited evidence record handed to the content model, a proposition's status entry in the final
// response, the coverage mark on a proposition projection, the requirement rows of a plan's
// dimension templates, and the mapping of proposition indexes chosen by the model back to
// identifiers. Objects keep their keys in the order written here. Pure; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "execution/web/planner/research_plan.hpp"
#include "foundation/json.hpp"

namespace vask::turns::runtime {

inline constexpr std::string_view kResearchEnrichmentUnknownPropositionIndex =
    "research_enrichment_unknown_proposition_index";

// The compact entry of one element of a research output's "citations": its evidence id with
// {evidenceId, queryId, propositionIds, title, canonicalUrl, canonicalOrigin, sourceDigest,
// excerpt, sourceTimestamp, retrievedAtUnixMs, scalarAtoms}. The propositions are those of the
// citation whose "coverage" entry counts the evidence, in coverage order; the title is cut to 140
// characters, the URL to 512 and the excerpt (the source text) to 260. None for any malformed
// input, for evidence no coverage entry counts, and for an evidence record that does not read or
// whose scalar atoms fail verification.
std::optional<std::pair<std::string, foundation::Json>> compact_citation_evidence_entry(
    const foundation::Json& citation, const foundation::Json& coverage,
    const foundation::Json& evidence);

// What the final response shows of one plan proposition.
struct ResearchPropositionDefinition {
  std::string claim;
  bool required = false;
  std::optional<std::string> subject_id;
  std::optional<std::string> dimension_id;
};

// {propositionId, claim, required, supported, subjectId, dimensionId}; none when `proposition_id`
// has no definition.
std::optional<foundation::Json> final_response_proposition_entry(
    std::string_view proposition_id,
    const std::map<std::string, ResearchPropositionDefinition, std::less<>>& definitions,
    const std::set<std::string, std::less<>>& supported);

// Sets the projection's "covered" (in place when present, else last) to whether its
// "propositionId" is in `covered`. Returns that id when the proposition is required ("required"
// missing or not a boolean counts as required) and not covered. Nothing happens when
// "propositionId" is not a string.
std::optional<std::string> mark_proposition_covered(
    foundation::Json& projection, const std::set<std::string, std::less<>>& covered);

// One row per dimension template of the plan (required, no subject or dimension, obligation
// eligibility, attribute, measure, forecast or other), in plan order: {requirementIndex (its
// position among all propositions), templateId, obligationKind, claim, freshness, geography,
// timeframe, sourceRequirement, scalarRequired}.
std::vector<foundation::Json> enrichment_template_requirements(
    const execution::web::planner::ResearchPlan& plan);

// The identifiers at `indexes` (from 0) of `proposition_ids`, in order. Errors:
// "research_enrichment_unknown_proposition_index" for an index past the end; no partial list.
std::expected<std::vector<std::string>, std::string_view> resolve_enrichment_proposition_indexes(
    const std::vector<std::uint8_t>& indexes, const std::vector<std::string>& proposition_ids);

}  // namespace vask::turns::runtime
