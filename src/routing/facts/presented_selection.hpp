// The trusted record of a numbered list of options shown to the user from public web results:
// which options, in which order, which result and evidence each rests on, the criteria each is
// supported for, and the provider result set, query plan and authority they came from. The order
// is the order of presentation; a selection never claims a ranking.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "execution/web/observations/tagged_union_json.hpp"
#include "foundation/record.hpp"
#include "routing/facts/trusted_fact_error.hpp"

namespace vask::routing::facts {

enum class TrustedSelectionSemantics { presentation_only };

constexpr auto enum_texts(TrustedSelectionSemantics) {
  using enum TrustedSelectionSemantics;
  return std::to_array<foundation::EnumText<TrustedSelectionSemantics>>(
      {{presentation_only, "presentation_only"}});
}

enum class TrustedSelectionProviderDisposition { selected, confirmed_no_results };

constexpr auto enum_texts(TrustedSelectionProviderDisposition) {
  using enum TrustedSelectionProviderDisposition;
  return std::to_array<foundation::EnumText<TrustedSelectionProviderDisposition>>(
      {{selected, "selected"}, {confirmed_no_results, "confirmed_no_results"}});
}

enum class TrustedOptionCountCoverage { full, partial, none };

constexpr auto enum_texts(TrustedOptionCountCoverage) {
  using enum TrustedOptionCountCoverage;
  return std::to_array<foundation::EnumText<TrustedOptionCountCoverage>>(
      {{full, "full"}, {partial, "partial"}, {none, "none"}});
}

// What the options' evidence is bound to: a research plan or a public-retrieve effect. Its JSON
// object is tagged by "type".
struct TrustedSelectionEvidenceAuthority {
  struct ResearchPlan {
    static constexpr std::string_view tag = "research_plan";
    std::string plan_id;

    friend bool operator==(const ResearchPlan&, const ResearchPlan&) = default;

    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("ResearchPlan", required(&ResearchPlan::plan_id, "planId"));
    }
  };

  struct PublicRetrieveEffect {
    static constexpr std::string_view tag = "public_retrieve_effect";
    std::string effect_id;

    friend bool operator==(const PublicRetrieveEffect&, const PublicRetrieveEffect&) = default;

    static constexpr auto json_record() {
      using namespace foundation::record_fields;
      return closed_record("PublicRetrieveEffect",
                           required(&PublicRetrieveEffect::effect_id, "effectId"));
    }
  };

  static constexpr std::string_view tag_key = "type";
  static constexpr std::string_view union_name = "TrustedSelectionEvidenceAuthority";
  std::variant<ResearchPlan, PublicRetrieveEffect> alternative;

  // The plan id or the effect id, whichever the authority holds.
  const std::string& identifier() const;

  friend bool operator==(const TrustedSelectionEvidenceAuthority&,
                         const TrustedSelectionEvidenceAuthority&) = default;
};

}  // namespace vask::routing::facts

namespace vask::foundation::record_detail {

template <>
inline Status read_into(const Json& json, routing::facts::TrustedSelectionEvidenceAuthority& out) {
  return execution::web::observations::read_tagged_union(json, out);
}

template <>
inline Json write_from(const routing::facts::TrustedSelectionEvidenceAuthority& value) {
  return execution::web::observations::write_tagged_union(value);
}

}  // namespace vask::foundation::record_detail

namespace vask::routing::facts {

// One supported criterion of an option with the evidence and citations it rests on.
struct TrustedPresentedClaimBinding {
  std::string claim_id;
  std::string claim_text;
  std::vector<std::string> evidence_ids;
  std::vector<std::string> citation_urls;

  friend bool operator==(const TrustedPresentedClaimBinding&,
                         const TrustedPresentedClaimBinding&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedPresentedClaimBinding;
    return closed_record("TrustedPresentedClaimBinding", required(&T::claim_id, "claimId"),
                         required(&T::claim_text, "claimText"),
                         required(&T::evidence_ids, "evidenceIds"),
                         required(&T::citation_urls, "citationUrls"));
  }
};

// One option as shown to the user; `display_index` is its 1-based position.
struct TrustedPresentedOption {
  std::string option_id;
  std::uint16_t display_index = 0;
  std::string canonical_result_id;
  std::optional<std::string> source_title;
  std::optional<std::string> source_snippet;
  std::vector<std::string> canonical_evidence_ids;
  std::vector<std::string> citation_urls;
  std::vector<std::string> supported_criteria;
  std::vector<std::string> unverified_criteria;
  std::vector<TrustedPresentedClaimBinding> claim_bindings;  // schema version 2 only

  friend bool operator==(const TrustedPresentedOption&, const TrustedPresentedOption&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedPresentedOption;
    return closed_record("TrustedPresentedOption", required(&T::option_id, "optionId"),
                         required(&T::display_index, "displayIndex"),
                         required(&T::canonical_result_id, "canonicalResultId"),
                         optional(&T::source_title, "sourceTitle").omit_when_absent(),
                         optional(&T::source_snippet, "sourceSnippet").omit_when_absent(),
                         required(&T::canonical_evidence_ids, "canonicalEvidenceIds"),
                         required(&T::citation_urls, "citationUrls"),
                         required(&T::supported_criteria, "supportedCriteria"),
                         required(&T::unverified_criteria, "unverifiedCriteria"),
                         defaulted(&T::claim_bindings, "claimBindings").omit_when_empty());
  }
};

struct TrustedPresentedSelection {
  std::uint16_t schema_version = 1;  // 1, or 2 with the last three members
  std::string selection_id;
  std::string plan_id;
  std::uint16_t requested_count = 0;
  std::uint16_t supported_option_count = 0;
  bool requested_count_satisfied = false;
  bool ranking_claim = false;
  TrustedSelectionSemantics selection_semantics = TrustedSelectionSemantics::presentation_only;
  TrustedSelectionProviderDisposition provider_final_disposition =
      TrustedSelectionProviderDisposition::selected;
  std::optional<std::string> selected_provider;
  std::optional<std::uint64_t> retrieved_at_unix_ms;
  std::string query_plan_digest;
  std::optional<std::string> result_set_digest;
  std::vector<TrustedPresentedOption> options;
  std::optional<TrustedSelectionEvidenceAuthority> evidence_authority;
  std::optional<TrustedOptionCountCoverage> option_count_coverage;
  std::vector<std::string> continuation_source_ids;

  // Success, or the first rule the selection breaks: structure and counts (InvalidValue), its
  // identities and digests, each option's bindings, texts, canonical lists and claim bindings,
  // continuation sources (InvalidValue), and at most 24,576 bytes of compact JSON
  // (BoundsExceeded). Reads only the selection.
  FactStatus validate() const;

  // The SHA-256 hex of the selection's JSON with keys sorted at every depth, after validate()
  // passes; validate()'s error otherwise.
  FactResult<std::string> canonical_digest() const;

  friend bool operator==(const TrustedPresentedSelection&,
                         const TrustedPresentedSelection&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedPresentedSelection;
    return closed_record(
        "TrustedPresentedSelection", required(&T::schema_version, "schemaVersion"),
        required(&T::selection_id, "selectionId"), required(&T::plan_id, "planId"),
        required(&T::requested_count, "requestedCount"),
        required(&T::supported_option_count, "supportedOptionCount"),
        required(&T::requested_count_satisfied, "requestedCountSatisfied"),
        required(&T::ranking_claim, "rankingClaim"),
        required(&T::selection_semantics, "selectionSemantics"),
        required(&T::provider_final_disposition, "providerFinalDisposition"),
        optional(&T::selected_provider, "selectedProvider"),
        optional(&T::retrieved_at_unix_ms, "retrievedAtUnixMs"),
        required(&T::query_plan_digest, "queryPlanDigest"),
        optional(&T::result_set_digest, "resultSetDigest"), required(&T::options, "options"),
        optional(&T::evidence_authority, "evidenceAuthority").omit_when_absent(),
        optional(&T::option_count_coverage, "optionCountCoverage").omit_when_absent(),
        defaulted(&T::continuation_source_ids, "continuationSourceIds").omit_when_empty());
  }
};

}  // namespace vask::routing::facts
