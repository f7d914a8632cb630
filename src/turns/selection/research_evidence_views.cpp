#include "turns/selection/research_evidence_views.hpp"

#include <algorithm>

namespace vask::turns::selection {
namespace {

using foundation::Json;

// Digits of a non-negative decimal text: the integer part without leading zeros, and the
// fraction.
struct DecimalDigits {
  std::string_view integer;
  std::string_view fraction;
};

DecimalDigits digits_of(std::string_view magnitude) {
  const auto point = magnitude.find('.');
  std::string_view integer = magnitude.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : magnitude.substr(point + 1);
  while (integer.size() > 1 && integer.front() == '0') integer.remove_prefix(1);
  return {integer, fraction};
}

std::strong_ordering compare_magnitudes(std::string_view a, std::string_view b) {
  const auto x = digits_of(a);
  const auto y = digits_of(b);
  if (x.integer.size() != y.integer.size()) return x.integer.size() <=> y.integer.size();
  if (const auto order = x.integer.compare(y.integer); order != 0) return order <=> 0;
  const std::size_t length = std::max(x.fraction.size(), y.fraction.size());
  for (std::size_t i = 0; i < length; ++i) {
    const char p = i < x.fraction.size() ? x.fraction[i] : '0';
    const char q = i < y.fraction.size() ? y.fraction[i] : '0';
    if (p != q) return p <=> q;
  }
  return std::strong_ordering::equal;
}

const std::string& scalar_value(const routing::facts::TrustedResolvedResearchObservation& o) {
  return o.scalar_atom.value;
}

}  // namespace

std::strong_ordering compare_normalized_decimals(std::string_view a, std::string_view b) {
  const bool a_negative = a.starts_with('-');
  const bool b_negative = b.starts_with('-');
  if (a_negative != b_negative) {
    return a_negative ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (a_negative) return compare_magnitudes(b.substr(1), a.substr(1));
  return compare_magnitudes(a, b);
}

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
