#include "routing/facts/presented_selection.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "foundation/digest.hpp"
#include "routing/facts/fact_json.hpp"
#include "routing/facts/field_checks.hpp"
#include "routing/facts/public_result_evidence.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;

constexpr std::size_t kMaxOptions = 20;
constexpr std::size_t kMaxContinuationSources = 20;
constexpr std::size_t kMaxEvidenceIds = 16;
constexpr std::size_t kMaxCitationUrls = 8;
constexpr std::size_t kMaxCriteria = 24;
constexpr std::size_t kMaxTitleBytes = 512;
constexpr std::size_t kMaxSnippetBytes = 2048;
constexpr std::size_t kMaxClaimTextBytes = 512;
constexpr std::size_t kMaxSelectionJsonBytes = 24576;

bool within(std::size_t count, std::size_t low, std::size_t high) {
  return count >= low && count <= high;
}

bool contains(const std::vector<std::string>& list, const std::string& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

TrustedOptionCountCoverage expected_coverage(const TrustedPresentedSelection& selection) {
  if (selection.supported_option_count == 0) return TrustedOptionCountCoverage::none;
  if (selection.supported_option_count < selection.requested_count) {
    return TrustedOptionCountCoverage::partial;
  }
  return TrustedOptionCountCoverage::full;
}

bool has_version_two_shape(const TrustedPresentedSelection& selection) {
  const auto& authority = selection.evidence_authority;
  if (!authority || authority->identifier() != selection.plan_id) return false;
  if (selection.option_count_coverage != expected_coverage(selection)) return false;
  if (selection.continuation_source_ids.size() > kMaxContinuationSources ||
      !validate_canonical_identities(selection.continuation_source_ids)) {
    return false;
  }
  if (std::holds_alternative<TrustedSelectionEvidenceAuthority::PublicRetrieveEffect>(
          authority->alternative)) {
    for (const TrustedPresentedOption& option : selection.options) {
      if (option.claim_bindings.empty() && (!option.source_title || !option.source_snippet)) {
        return false;
      }
    }
  }
  return true;
}

bool has_valid_structure(const TrustedPresentedSelection& selection) {
  if (selection.schema_version == 1) {
    if (selection.evidence_authority || selection.option_count_coverage ||
        !selection.continuation_source_ids.empty()) {
      return false;
    }
    for (const TrustedPresentedOption& option : selection.options) {
      if (!option.claim_bindings.empty()) return false;
    }
  } else if (selection.schema_version == 2) {
    if (!has_version_two_shape(selection)) return false;
  } else {
    return false;
  }

  if (selection.provider_final_disposition ==
      TrustedSelectionProviderDisposition::confirmed_no_results) {
    if (selection.supported_option_count != 0 || !selection.options.empty() ||
        selection.selected_provider || selection.retrieved_at_unix_ms ||
        selection.result_set_digest || !selection.continuation_source_ids.empty()) {
      return false;
    }
  } else {
    if (!selection.selected_provider ||
        !is_selectable_search_provider(*selection.selected_provider) ||
        selection.retrieved_at_unix_ms.value_or(0) == 0 || !selection.result_set_digest) {
      return false;
    }
  }

  return within(selection.requested_count, 1, kMaxOptions) &&
         selection.supported_option_count <= selection.requested_count &&
         selection.options.size() <= kMaxOptions &&
         selection.options.size() == selection.supported_option_count &&
         selection.requested_count_satisfied ==
             (selection.supported_option_count >= selection.requested_count) &&
         !selection.ranking_claim;
}

// Every failure here is InvalidValue, whatever the check itself reported.
bool has_valid_claim_bindings(const TrustedPresentedOption& option) {
  const auto& bindings = option.claim_bindings;
  if (bindings.size() > kMaxCriteria || bindings.size() != option.supported_criteria.size()) {
    return false;
  }
  std::set<std::string_view> claim_ids;
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const TrustedPresentedClaimBinding& binding = bindings[i];
    if (binding.claim_text != option.supported_criteria[i]) return false;
    if (!claim_ids.insert(binding.claim_id).second) return false;
    if (!within(binding.evidence_ids.size(), 1, kMaxEvidenceIds) ||
        !within(binding.citation_urls.size(), 1, kMaxCitationUrls)) {
      return false;
    }
    if (!validate_identity(binding.claim_id) ||
        !validate_text(binding.claim_text, kMaxClaimTextBytes) ||
        !validate_canonical_identities(binding.evidence_ids) ||
        !validate_canonical_https_urls(binding.citation_urls)) {
      return false;
    }
    for (const std::string& evidence_id : binding.evidence_ids) {
      if (!contains(option.canonical_evidence_ids, evidence_id)) return false;
    }
    for (const std::string& url : binding.citation_urls) {
      if (!contains(option.citation_urls, url)) return false;
    }
  }
  return true;
}

FactStatus validate_options(const TrustedPresentedSelection& selection) {
  std::set<std::string_view> option_ids;
  std::set<std::string_view> result_ids;
  for (std::size_t i = 0; i < selection.options.size(); ++i) {
    const TrustedPresentedOption& option = selection.options[i];
    if (option.display_index != i + 1 || !option_ids.insert(option.option_id).second ||
        !result_ids.insert(option.canonical_result_id).second ||
        !within(option.canonical_evidence_ids.size(), 1, kMaxEvidenceIds) ||
        !within(option.citation_urls.size(), 1, kMaxCitationUrls) ||
        !within(option.supported_criteria.size(), 1, kMaxCriteria) ||
        option.unverified_criteria.size() > kMaxCriteria) {
      return fact_error(InvalidValue);
    }
    if (FactStatus checked = validate_identity(option.option_id); !checked) return checked;
    if (FactStatus checked = validate_identity(option.canonical_result_id); !checked) {
      return checked;
    }
    if ((option.source_title && !validate_text(*option.source_title, kMaxTitleBytes)) ||
        (option.source_snippet && !validate_text(*option.source_snippet, kMaxSnippetBytes))) {
      return fact_error(InvalidValue);
    }
    if (FactStatus checked = validate_canonical_identities(option.canonical_evidence_ids);
        !checked) {
      return checked;
    }
    if (FactStatus checked = validate_canonical_https_urls(option.citation_urls); !checked) {
      return checked;
    }
    if (FactStatus checked = validate_canonical_text_values(option.supported_criteria); !checked) {
      return checked;
    }
    if (FactStatus checked = validate_canonical_text_values(option.unverified_criteria); !checked) {
      return checked;
    }
    if (!option.claim_bindings.empty() && !has_valid_claim_bindings(option)) {
      return fact_error(InvalidValue);
    }
  }
  return {};
}

}  // namespace

const std::string& TrustedSelectionEvidenceAuthority::identifier() const {
  if (const auto* plan = std::get_if<ResearchPlan>(&alternative)) return plan->plan_id;
  return std::get<PublicRetrieveEffect>(alternative).effect_id;
}

FactStatus TrustedPresentedSelection::validate() const {
  if (!has_valid_structure(*this)) return fact_error(InvalidValue);

  if (FactStatus checked = validate_identity(selection_id); !checked) return checked;
  if (FactStatus checked = validate_identity(plan_id); !checked) return checked;
  if (FactStatus checked = validate_digest(query_plan_digest); !checked) return checked;
  if (result_set_digest) {
    if (FactStatus checked = validate_digest(*result_set_digest); !checked) return checked;
  }

  if (FactStatus checked = validate_options(*this); !checked) return checked;

  for (const TrustedPresentedOption& option : options) {
    if (contains(continuation_source_ids, option.canonical_result_id)) {
      return fact_error(InvalidValue);
    }
  }

  const FactResult<std::string> text = compact_record_text(*this);
  if (!text) return std::unexpected(text.error());
  if (text->size() > kMaxSelectionJsonBytes) return fact_error(BoundsExceeded);
  return {};
}

FactResult<std::string> TrustedPresentedSelection::canonical_digest() const {
  if (FactStatus valid = validate(); !valid) return std::unexpected(valid.error());
  const FactResult<std::string> text = canonical_json_text(foundation::write_json_value(*this));
  if (!text) return std::unexpected(text.error());
  return foundation::sha256_hex(*text);
}

}  // namespace vask::routing::facts
