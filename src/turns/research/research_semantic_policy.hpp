// The research semantic policy: what a research answer may claim, derived from the public
// research projection. It names the propositions with their evidence thresholds, which evidence
// record may support which proposition, and the scalar atoms each record carries. Derivation is
// all or nothing: one malformed entry refuses the whole policy. Every consumer derives it again
// from the same projection, so two derivations are equal. Pure; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "execution/web/observations/research_scalar_atom.hpp"
#include "foundation/json.hpp"

namespace vask::turns::runtime {

using TextSet = std::set<std::string, std::less<>>;

struct ProjectedResearchPropositionPolicy {
  std::string claim;  // as written, untrimmed
  std::optional<std::string> subject_id;
  std::optional<std::string> dimension_id;  // present exactly when the subject id is
  std::uint64_t minimum_evidence_records = 1;
  std::uint64_t minimum_independent_domains = 1;
  TextSet evidence_ids;
  TextSet independent_origins;  // registrable domains
  bool required = true;
  bool freshness_met = false;
  bool scalar = false;  // answered by a scalar observation of a required comparison template
};

struct ProjectedResearchEvidencePolicy {
  std::string query_id;          // empty when the projection gives none
  TextSet proposition_ids;       // the covered propositions that list this record
  std::string canonical_origin;  // registrable domain
  std::string canonical_url;
  std::string title;
  std::string excerpt;
  std::optional<std::string> source_timestamp;
  std::string source_digest;
  std::map<std::string, execution::web::observations::ResearchScalarAtom, std::less<>>
      scalar_atoms;
};

// Both maps ordered by the bytes of their keys.
struct ProjectedResearchSemanticPolicy {
  std::map<std::string, ProjectedResearchEvidencePolicy, std::less<>> evidence;
  std::map<std::string, ProjectedResearchPropositionPolicy, std::less<>> propositions;
};

// The policy of `projection`. Errors: the fixed sentence of the first check that fails (for
// example "the projected research coverage is unavailable").
std::expected<ProjectedResearchSemanticPolicy, std::string_view> projected_research_semantic_policy(
    const foundation::Json& projection);

// The text when it parses as an absolute http or https URL (scheme in any case); else nothing.
std::optional<std::string> web_url(const std::optional<std::string>& text);

}  // namespace vask::turns::runtime
