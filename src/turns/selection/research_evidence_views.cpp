#include "turns/selection/research_evidence_views.hpp"

#include <algorithm>

namespace vask::turns::selection {
namespace {

using foundation::Json;

using execution::web::observations::compare_normalized_decimals;

const std::string& scalar_value(const routing::facts::TrustedResolvedResearchObservation& o) {
  return o.scalar_atom.value.text();
}

}  // namespace

std::strong_ordering candidate_ranking_order(std::span<const CandidateEvidenceRow> rows,
                                             ResearchRankingDirection direction, std::size_t a,
                                             std::size_t b) {
  const auto& x = rows[a];
  const auto& y = rows[b];
  const auto by_value = compare_normalized_decimals(scalar_value(*x.ranking_observation),
                                                    scalar_value(*y.ranking_observation));
  if (by_value != 0) {
    // Higher values first: the greater value orders as "less" (comes before).
    return direction == ResearchRankingDirection::higher_is_better ? 0 <=> by_value : by_value;
  }
  const bool x_counted = x.sample_count_observation.has_value();
  const bool y_counted = y.sample_count_observation.has_value();
  if (x_counted != y_counted) {
    return x_counted ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (x_counted) {
    const auto by_count = compare_normalized_decimals(scalar_value(*x.sample_count_observation),
                                                      scalar_value(*y.sample_count_observation));
    if (by_count != 0) return 0 <=> by_count;
  }
  return x.candidate_id.compare(y.candidate_id) <=> 0;
}

std::vector<Json> source_evidence_authority_entries(
    const CompactQualifiedSelectionAuthority& authority) {
  std::vector<Json> entries;
  for (const auto& [id, result] : authority.compact_results) {
    Json entry = Json::object();
    entry["evidenceId"] = result.evidence_id;
    entry["title"] = result.title;
    entry["canonicalUrl"] = result.canonical_url;
    entry["retrievedAtUnixMs"] = result.retrieved_at_unix_ms;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<Json> selected_batch_result_entries(
    const CompactQualifiedSelectionAuthority& authority) {
  std::vector<Json> entries;
  for (const auto& [id, result] : authority.compact_results) {
    Json entry = Json::object();
    entry["resultId"] = result.result_id;
    entry["evidenceId"] = result.evidence_id;
    entry["citationId"] = result.result_id;
    entry["title"] = result.title;
    entry["canonicalUrl"] = result.canonical_url;
    entry["snippet"] = result.snippet;
    entry["retrievedAtUnixMs"] = result.retrieved_at_unix_ms;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<Json> discovery_evidence_entries(std::span<const Json> citations) {
  std::vector<Json> entries;
  for (const Json& citation : citations) {
    Json entry = Json::object();
    for (const std::string_view key : {"evidenceId", "title", "excerpt", "canonicalUrl",
                                       "canonicalOrigin", "sourceTimestamp"}) {
      const bool present = citation.is_object() && citation.contains(key);
      entry[key] = present ? citation.at(key) : Json(nullptr);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<Json> canonical_evidence_binding_entries(
    std::span<const ResearchSemanticEvidenceBinding> bindings) {
  std::vector<Json> entries;
  for (const auto& binding : bindings) {
    Json entry = Json::object();
    entry["evidenceId"] = binding.evidence_id;
    entry["propositionIds"] = binding.proposition_ids;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace vask::turns::selection
