// The payloads of research facts: an accepted proposition of a research plan, and a verified
// observation (quoted public source text with its citation) with the scalar values resolved from
// it. Every member is always written, an absent one as null and an empty list as [], so a record
// read back writes the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution/web/observations/research_scalar_atom.hpp"
#include "foundation/record.hpp"
#include "routing/facts/trusted_fact_error.hpp"

namespace vask::routing::facts {

// An observed value a proposition may name. No valid fact carries one, so its members are not
// checked.
struct TrustedResearchObservedValue {
  std::string value;
  std::string scale;
  std::string provider;
  bool higher_is_better = false;
  std::optional<std::uint64_t> review_count;

  friend bool operator==(const TrustedResearchObservedValue&,
                         const TrustedResearchObservedValue&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedResearchObservedValue;
    return closed_record("TrustedResearchObservedValue", required(&T::value, "value"),
                         required(&T::scale, "scale"), required(&T::provider, "provider"),
                         required(&T::higher_is_better, "higherIsBetter"),
                         optional(&T::review_count, "reviewCount").position_may_be_missing());
  }
};

struct TrustedResearchProposition {
  std::string plan_id;
  std::string proposition_id;
  std::string claim;
  bool is_required = false;
  std::optional<std::string> freshness_as_of_date;
  std::optional<std::uint16_t> freshness_maximum_age_days;
  std::optional<std::string> geography;
  std::optional<std::string> timeframe;
  std::uint8_t minimum_independent_domains = 0;
  std::uint8_t minimum_evidence_records = 0;
  std::vector<std::string> trusted_fact_refs;
  std::optional<std::string> subject_id;  // present exactly when dimension_id is
  std::optional<std::string> dimension_id;
  std::optional<TrustedResearchObservedValue> observed_value;  // must be absent

  // Success, or the first rule broken: identities, the claim, freshness, evidence thresholds,
  // qualifiers, no observed value, subject and dimension together, canonical fact references and
  // at most 24,576 bytes of compact JSON.
  FactStatus validate() const;

  friend bool operator==(const TrustedResearchProposition&,
                         const TrustedResearchProposition&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedResearchProposition;
    return closed_record("TrustedResearchProposition", required(&T::plan_id, "planId"),
                         required(&T::proposition_id, "propositionId"),
                         required(&T::claim, "claim"), required(&T::is_required, "required"),
                         optional(&T::freshness_as_of_date, "freshnessAsOfDate"),
                         optional(&T::freshness_maximum_age_days, "freshnessMaximumAgeDays"),
                         optional(&T::geography, "geography"), optional(&T::timeframe, "timeframe"),
                         required(&T::minimum_independent_domains, "minimumIndependentDomains"),
                         required(&T::minimum_evidence_records, "minimumEvidenceRecords"),
                         defaulted(&T::trusted_fact_refs, "trustedFactRefs"),
                         optional(&T::subject_id, "subjectId").position_may_be_missing(),
                         optional(&T::dimension_id, "dimensionId").position_may_be_missing(),
                         optional(&T::observed_value, "observedValue").position_may_be_missing());
  }
};

// A scalar value read from an observation's evidence, resolved to a proposition, a candidate and
// a comparison dimension.
struct TrustedResolvedResearchObservation {
  std::uint16_t schema_version = 1;
  std::string proposition_id;
  std::string candidate_id;
  std::string dimension_template_id;
  execution::web::observations::ResearchScalarAtom scalar_atom;

  friend bool operator==(const TrustedResolvedResearchObservation&,
                         const TrustedResolvedResearchObservation&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedResolvedResearchObservation;
    return closed_record(
        "TrustedResolvedResearchObservation", required(&T::schema_version, "schemaVersion"),
        required(&T::proposition_id, "propositionId"), required(&T::candidate_id, "candidateId"),
        required(&T::dimension_template_id, "dimensionTemplateId"),
        required(&T::scalar_atom, "scalarAtom"));
  }
};

struct TrustedResearchObservation {
  std::string plan_id;
  std::vector<std::string> proposition_ids;
  std::string query_id;
  std::string evidence_id;
  std::string observed_text;
  std::optional<std::string> source_timestamp;
  std::uint64_t retrieved_at_unix_ms = 0;
  std::string citation_label;
  std::string citation_url;
  std::string canonical_origin;
  std::string text_digest;  // SHA-256 hex of observed_text
  std::vector<TrustedResolvedResearchObservation> resolved_observations;

  // Success, or the first rule broken: identities, canonical proposition ids, retrieval time,
  // bounded texts, the digest's form, "https://" citation and origin, the digest matching the
  // text, the resolved observations, and at most 24,576 bytes of compact JSON.
  FactStatus validate() const;

  friend bool operator==(const TrustedResearchObservation&,
                         const TrustedResearchObservation&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TrustedResearchObservation;
    return closed_record(
        "TrustedResearchObservation", required(&T::plan_id, "planId"),
        required(&T::proposition_ids, "propositionIds"), required(&T::query_id, "queryId"),
        required(&T::evidence_id, "evidenceId"), required(&T::observed_text, "observedText"),
        optional(&T::source_timestamp, "sourceTimestamp"),
        required(&T::retrieved_at_unix_ms, "retrievedAtUnixMs"),
        required(&T::citation_label, "citationLabel"), required(&T::citation_url, "citationUrl"),
        required(&T::canonical_origin, "canonicalOrigin"), required(&T::text_digest, "textDigest"),
        defaulted(&T::resolved_observations, "resolvedObservations"));
  }
};

}  // namespace vask::routing::facts
