// Valid trusted records that the tests alter one member at a time.
#pragma once

#include <optional>
#include <string>

#include "foundation/digest.hpp"
#include "routing/facts/presented_selection.hpp"
#include "routing/facts/public_result_evidence.hpp"
#include "routing/facts/research_records.hpp"

namespace vask::routing::facts::fixtures {

// The error kind of a failed check, or nothing when it passed.
template <class T>
std::optional<TrustedFactErrorKind> failure_of(const FactResult<T>& result) {
  if (result) return std::nullopt;
  return result.error().kind;
}

inline std::string digest_of(char c) { return std::string(64, c); }

inline TrustedPublicResultEvidence result_evidence() {
  TrustedPublicResultEvidence evidence;
  evidence.schema_version = 1;
  evidence.canonical_result_id = "result_1";
  evidence.evidence_id = "evidence:result_1";
  evidence.canonical_url = "https://example.com/cafe";
  evidence.content_digest = digest_of('c');
  evidence.provider = "duckduckgo_lite";
  evidence.retrieved_at_unix_ms = 1700000000000;
  evidence.native_effect_id = "effect_1";
  evidence.exact_query_digest = digest_of('d');
  evidence.selected_result_set_digest = digest_of('b');
  return evidence;
}

inline TrustedPresentedOption option(int position) {
  const std::string n = std::to_string(position);
  TrustedPresentedOption option;
  option.option_id = "opt_" + n;
  option.display_index = static_cast<std::uint16_t>(position);
  option.canonical_result_id = "result_" + n;
  option.source_title = "Cafe " + n;
  option.source_snippet = "Open late";
  option.canonical_evidence_ids = {"evidence_" + n};
  option.citation_urls = {"https://example.com/cafe/" + n};
  option.supported_criteria = {"open late"};
  option.unverified_criteria = {};
  return option;
}

// A compact (version 2) selection of `count` options out of `count` requested, under a
// public-retrieve authority.
inline TrustedPresentedSelection compact_selection(int count = 1) {
  TrustedPresentedSelection selection;
  selection.schema_version = 2;
  selection.selection_id = "sel_1";
  selection.plan_id = "effect_1";
  selection.requested_count = static_cast<std::uint16_t>(count);
  selection.supported_option_count = static_cast<std::uint16_t>(count);
  selection.requested_count_satisfied = true;
  selection.ranking_claim = false;
  selection.provider_final_disposition = TrustedSelectionProviderDisposition::selected;
  selection.selected_provider = "duckduckgo_lite";
  selection.retrieved_at_unix_ms = 1700000000000;
  selection.query_plan_digest = digest_of('a');
  selection.result_set_digest = digest_of('b');
  for (int i = 1; i <= count; ++i) selection.options.push_back(option(i));
  selection.evidence_authority = TrustedSelectionEvidenceAuthority{
      TrustedSelectionEvidenceAuthority::PublicRetrieveEffect{"effect_1"}};
  selection.option_count_coverage = TrustedOptionCountCoverage::full;
  return selection;
}

inline TrustedResearchProposition proposition() {
  TrustedResearchProposition proposition;
  proposition.plan_id = "plan_1";
  proposition.proposition_id = "prop_1";
  proposition.claim = "The cafe opens before 8am";
  proposition.is_required = true;
  proposition.freshness_maximum_age_days = 30;
  proposition.minimum_independent_domains = 1;
  proposition.minimum_evidence_records = 1;
  return proposition;
}

inline execution::web::observations::ResearchScalarAtom scalar_atom(const std::string& evidence_id,
                                                                    const std::string& digest) {
  execution::web::observations::ResearchScalarAtom atom;
  atom.schema_version = 1;
  atom.canonical_evidence_schema_version = 1;
  atom.evidence_normalization_version = 1;
  atom.scalar_parser_version = 1;
  atom.atom_id = "scalar_atom_" + digest_of('e');
  atom.evidence_id = evidence_id;
  atom.canonical_source = {"https://example.com/cafe", "https://example.com",
                           foundation::sha256_hex("https://example.com/cafe")};
  atom.source_digest = digest;
  atom.locator.alternative = execution::web::observations::ResearchScalarLocator::TextSpan{14, 16};
  atom.syntax = execution::web::observations::ResearchScalarSyntax::decimal;
  atom.value = *execution::web::observations::NormalizedDecimal::parse("7");
  atom.retrieved_at_unix_ms = 1700000000000;
  return atom;
}

inline TrustedResearchObservation observation() {
  TrustedResearchObservation observation;
  observation.plan_id = "plan_1";
  observation.proposition_ids = {"prop_1"};
  observation.query_id = "query_1";
  observation.evidence_id = "evidence_1";
  observation.observed_text = "Doors open at 7am every day.";
  observation.retrieved_at_unix_ms = 1700000000000;
  observation.citation_label = "Cafe Nord";
  observation.citation_url = "https://example.com/cafe";
  observation.canonical_origin = "https://example.com";
  observation.text_digest = foundation::sha256_hex(observation.observed_text);
  TrustedResolvedResearchObservation resolved;
  resolved.schema_version = 1;
  resolved.proposition_id = "prop_1";
  resolved.candidate_id = "cafe_nord";
  resolved.dimension_template_id = "opening_hour";
  resolved.scalar_atom = scalar_atom(observation.evidence_id, observation.text_digest);
  observation.resolved_observations = {resolved};
  return observation;
}

}  // namespace vask::routing::facts::fixtures
