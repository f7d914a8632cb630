#include "routing/facts/research_records.hpp"

#include <set>
#include <tuple>

#include "foundation/digest.hpp"
#include "routing/facts/fact_json.hpp"
#include "routing/facts/field_checks.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;

constexpr std::size_t kMaxClaimBytes = 600;
constexpr std::size_t kMaxAsOfDateBytes = 32;
constexpr std::size_t kMaxQualifierBytes = 160;
constexpr std::size_t kMaxObservedTextBytes = 24576;
constexpr std::size_t kMaxSourceTimestampBytes = 128;
constexpr std::size_t kMaxCitationLabelBytes = 1024;
constexpr std::size_t kMaxCitationBytes = 2048;
constexpr std::size_t kMaxRecordJsonBytes = 24576;

FactStatus validate_optional_text(const std::optional<std::string>& text, std::size_t max_bytes) {
  return text ? validate_text(*text, max_bytes) : FactStatus{};
}

template <class Record>
FactStatus validate_json_size(const Record& record) {
  const FactResult<std::string> text = compact_record_text(record);
  if (!text) return std::unexpected(text.error());
  if (text->size() > kMaxRecordJsonBytes) return fact_error(BoundsExceeded);
  return {};
}

bool is_valid_resolution(const TrustedResolvedResearchObservation& resolved,
                         const TrustedResearchObservation& observation) {
  if (resolved.schema_version != 1) return false;
  if (!validate_identity(resolved.proposition_id) || !validate_identity(resolved.candidate_id) ||
      !validate_identity(resolved.dimension_template_id)) {
    return false;
  }
  if (resolved.scalar_atom.evidence_id != observation.evidence_id ||
      resolved.scalar_atom.source_digest != observation.text_digest) {
    return false;
  }
  for (const std::string& proposition_id : observation.proposition_ids) {
    if (proposition_id == resolved.proposition_id) return true;
  }
  return false;
}

}  // namespace

FactStatus TrustedResearchProposition::validate() const {
  if (FactStatus checked = validate_identity(plan_id); !checked) return checked;
  if (FactStatus checked = validate_identity(proposition_id); !checked) return checked;
  if (FactStatus checked = validate_text(claim, kMaxClaimBytes); !checked) return checked;

  if (freshness_as_of_date) {
    if (FactStatus checked = validate_text(*freshness_as_of_date, kMaxAsOfDateBytes); !checked) {
      return checked;
    }
  } else if (!freshness_maximum_age_days) {
    return fact_error(InvalidValue);
  }
  if (freshness_maximum_age_days == 0) return fact_error(InvalidValue);

  if (minimum_independent_domains == 0 || minimum_evidence_records == 0) {
    return fact_error(InvalidValue);
  }
  if (FactStatus checked = validate_optional_text(geography, kMaxQualifierBytes); !checked) {
    return checked;
  }
  if (FactStatus checked = validate_optional_text(timeframe, kMaxQualifierBytes); !checked) {
    return checked;
  }
  if (observed_value) return fact_error(InvalidValue);

  if (subject_id.has_value() != dimension_id.has_value()) return fact_error(InvalidValue);
  if (subject_id) {
    if (FactStatus checked = validate_identity(*subject_id); !checked) return checked;
    if (FactStatus checked = validate_identity(*dimension_id); !checked) return checked;
  }
  if (FactStatus checked = validate_canonical_identities(trusted_fact_refs); !checked) {
    return checked;
  }
  return validate_json_size(*this);
}

FactStatus TrustedResearchObservation::validate() const {
  for (const std::string* identity : {&plan_id, &query_id, &evidence_id}) {
    if (FactStatus checked = validate_identity(*identity); !checked) return checked;
  }
  if (FactStatus checked = validate_canonical_identities(proposition_ids); !checked) {
    return checked;
  }
  if (proposition_ids.empty() || retrieved_at_unix_ms == 0) return fact_error(InvalidValue);

  if (FactStatus checked = validate_text(observed_text, kMaxObservedTextBytes); !checked) {
    return checked;
  }
  if (FactStatus checked = validate_optional_text(source_timestamp, kMaxSourceTimestampBytes);
      !checked) {
    return checked;
  }
  if (FactStatus checked = validate_text(citation_label, kMaxCitationLabelBytes); !checked) {
    return checked;
  }
  if (FactStatus checked = validate_text(citation_url, kMaxCitationBytes); !checked) {
    return checked;
  }
  if (FactStatus checked = validate_text(canonical_origin, kMaxCitationBytes); !checked) {
    return checked;
  }
  if (FactStatus checked = validate_digest(text_digest); !checked) return checked;
  if (!citation_url.starts_with("https://") || !canonical_origin.starts_with("https://")) {
    return fact_error(InvalidValue);
  }
  if (foundation::sha256_hex(observed_text) != text_digest) return fact_error(InvalidValue);

  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> resolved_keys;
  for (const TrustedResolvedResearchObservation& resolved : resolved_observations) {
    if (!is_valid_resolution(resolved, *this)) return fact_error(InvalidValue);
  }
  for (const TrustedResolvedResearchObservation& resolved : resolved_observations) {
    if (!resolved_keys
             .emplace(resolved.proposition_id, resolved.candidate_id,
                      resolved.dimension_template_id)
             .second) {
      return fact_error(InvalidValue);
    }
  }
  return validate_json_size(*this);
}

}  // namespace vask::routing::facts
