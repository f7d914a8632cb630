// The order in which research candidates are ranked and the four fixed JSON shapes in which
// research evidence is shown to the model or compared: source authority entries, selected batch
// results, discovery evidence and canonical evidence bindings. Pure functions.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/facts/research_records.hpp"

namespace vask::turns::selection {

enum class ResearchRankingDirection { higher_is_better, lower_is_better };

// One candidate of the candidate evidence matrix.
struct CandidateEvidenceRow {
  std::string candidate_id;
  bool eligible = false;
  std::optional<std::uint64_t> rank;
  std::optional<routing::facts::TrustedResolvedResearchObservation> ranking_observation;
  std::optional<routing::facts::TrustedResolvedResearchObservation> sample_count_observation;
};

// Whether eligible row `a` comes before (less), after (greater) or ties with `b`: by ranking value
// in the policy's direction, then the row with a (greater) sample count, then the candidate id by
// bytes. Requires: both rows carry a ranking observation.
std::strong_ordering candidate_ranking_order(std::span<const CandidateEvidenceRow> rows,
                                             ResearchRankingDirection direction, std::size_t a,
                                             std::size_t b);

struct CompactPublicResultAuthority {
  std::string result_id;
  std::string evidence_id;
  std::string title;
  std::string canonical_url;
  std::string snippet;
  std::uint64_t retrieved_at_unix_ms = 0;
};

// The compact public results of a qualified selection, by result id.
struct CompactQualifiedSelectionAuthority {
  std::map<std::string, CompactPublicResultAuthority, std::less<>> compact_results;
};

// Which propositions one evidence record supports, as an evidence mapping states it.
struct ResearchSemanticEvidenceBinding {
  std::string evidence_id;
  std::vector<std::string> proposition_ids;
  std::optional<std::string> supporting_excerpt;
  std::optional<std::string> supported_claim;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchSemanticEvidenceBinding;
    return closed_record("ResearchSemanticEvidenceBinding",
                         required(&T::evidence_id, "evidenceId"),
                         required(&T::proposition_ids, "propositionIds"),
                         optional(&T::supporting_excerpt, "supportingExcerpt").omit_when_absent(),
                         optional(&T::supported_claim, "supportedClaim").omit_when_absent());
  }
};

// {evidenceId, title, canonicalUrl, retrievedAtUnixMs} per result, by result id.
std::vector<foundation::Json> source_evidence_authority_entries(
    const CompactQualifiedSelectionAuthority& authority);

// {resultId, evidenceId, citationId (the result id again), title, canonicalUrl, snippet,
// retrievedAtUnixMs} per result, by result id.
std::vector<foundation::Json> selected_batch_result_entries(
    const CompactQualifiedSelectionAuthority& authority);

// {evidenceId, title, excerpt, canonicalUrl, canonicalOrigin, sourceTimestamp} per citation, each
// copied as it is, null when missing.
std::vector<foundation::Json> discovery_evidence_entries(
    std::span<const foundation::Json> citations);

// {evidenceId, propositionIds} per binding; excerpt and claim left out.
std::vector<foundation::Json> canonical_evidence_binding_entries(
    std::span<const ResearchSemanticEvidenceBinding> bindings);

}  // namespace vask::turns::selection
