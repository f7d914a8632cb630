// Per-proposition coverage of a research run: which evidence is fresh enough for a proposition,
// how many independent sites stand behind it, and whether its minimums are met. Structural only:
// whether the texts support a claim is decided elsewhere.
//
// A proposition without an as-of date is judged against a reference date that the evidence fixes:
// the UTC date of its newest retrievedAtUnixMs, or today (by `clock`) when there is no evidence.
// So coverage computed when an output is built is the coverage computed when it is checked again
// later, on any day. Pure apart from that clock reading; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/web/planner/research_evidence.hpp"
#include "execution/web/planner/research_plan.hpp"
#include "foundation/clock.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::planner {

struct EvidenceCoverage {
  std::string proposition_id;
  bool required = false;
  std::vector<std::string> evidence_ids;         // fresh, de-duplicated, ascending
  std::vector<std::string> independent_origins;  // canonical origins, ascending
  std::uint8_t minimum_independent_domains = 0;
  std::uint8_t minimum_evidence_records = 0;
  bool freshness_met = false;
  bool covered = false;

  friend bool operator==(const EvidenceCoverage&, const EvidenceCoverage&) = default;

  static constexpr auto json_record() {
    namespace fields = foundation::record_fields;
    using T = EvidenceCoverage;
    return fields::closed_record(
        "EvidenceCoverage", fields::required(&T::proposition_id, "propositionId"),
        fields::required(&T::required, "required"),
        fields::required(&T::evidence_ids, "evidenceIds"),
        fields::required(&T::independent_origins, "independentOrigins"),
        fields::required(&T::minimum_independent_domains, "minimumIndependentDomains"),
        fields::required(&T::minimum_evidence_records, "minimumEvidenceRecords"),
        fields::required(&T::freshness_met, "freshnessMet"),
        fields::required(&T::covered, "covered"));
  }
};

// The date a source timestamp names: "YYYY-MM-DD", or that date followed by "T" or a space,
// "hh:mm", optionally ":ss" (to 60) with an optional fraction, and nothing, "Z" or "+hh:mm" /
// "-hh:mm". White space around it is ignored; the time is checked, never applied.
std::optional<std::chrono::year_month_day> source_timestamp_date(std::string_view timestamp);

// The UTC date of the newest retrievedAtUnixMs in `evidence`; today by `clock` when it is empty.
std::chrono::year_month_day coverage_reference_date(
    const std::vector<ResearchEvidenceRecord>& evidence, const foundation::Clock& clock);

// Whether a source dated `timestamp` is fresh for a proposition as of `as_of`: dated, not later
// than `as_of`, and not before `maximum_age_days` days ahead of it (no bound when absent).
bool is_fresh(const std::optional<std::string>& timestamp, std::chrono::year_month_day as_of,
              std::optional<std::uint16_t> maximum_age_days);

// One entry per proposition, in their order.
std::vector<EvidenceCoverage> coverage_matrix(const std::vector<ResearchProposition>& propositions,
                                              const std::vector<ResearchEvidenceRecord>& evidence,
                                              const foundation::Clock& clock);

}  // namespace vask::execution::web::planner
