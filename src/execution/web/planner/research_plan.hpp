// A research plan authored by the content model for one turn: the candidates compared or
// qualified, the propositions to establish, the web searches to run and the run's limits; with its
// JSON form. Members are written camelCase in declared order, empty optionals as null; each also
// reads under its snake_case spelling, and an object that gives both spellings is refused.
// Reading checks the JSON shape only; the content rules and the normal form are the member
// functions of ResearchPlan (research_plan_validation.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "execution/web/observations/normalized_decimal.hpp"
#include "execution/web/planner/research_plan_error.hpp"
#include "foundation/clock.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::planner {

enum class ResearchObligationKind {
  entity,
  eligibility,
  attribute,
  measure,
  comparison,
  ordering,
  forecast,
  other
};

constexpr auto enum_texts(ResearchObligationKind) {
  using enum ResearchObligationKind;
  return std::to_array<foundation::EnumText<ResearchObligationKind>>(
      {{entity, "entity"},
       {eligibility, "eligibility"},
       {attribute, "attribute"},
       {measure, "measure"},
       {comparison, "comparison"},
       {ordering, "ordering"},
       {forecast, "forecast"},
       {other, "other"}});
}

enum class ResearchSelectionMode { qualified_selection_v1, verified_comparison_v1 };

constexpr auto enum_texts(ResearchSelectionMode) {
  using enum ResearchSelectionMode;
  return std::to_array<foundation::EnumText<ResearchSelectionMode>>(
      {{qualified_selection_v1, "qualified_selection_v1"},
       {verified_comparison_v1, "verified_comparison_v1"}});
}

enum class ResearchRankingDirection { higher_is_better, lower_is_better };

constexpr auto enum_texts(ResearchRankingDirection) {
  using enum ResearchRankingDirection;
  return std::to_array<foundation::EnumText<ResearchRankingDirection>>(
      {{higher_is_better, "higher_is_better"}, {lower_is_better, "lower_is_better"}});
}

enum class ResearchRoundingRule { exact };

constexpr auto enum_texts(ResearchRoundingRule) {
  return std::to_array<foundation::EnumText<ResearchRoundingRule>>(
      {{ResearchRoundingRule::exact, "exact"}});
}

enum class ResearchRankingTieBreaker { candidate_id };

constexpr auto enum_texts(ResearchRankingTieBreaker) {
  return std::to_array<foundation::EnumText<ResearchRankingTieBreaker>>(
      {{ResearchRankingTieBreaker::candidate_id, "candidate_id"}});
}

struct ResearchCandidate {
  std::string candidate_id;
  std::string name;
  std::string location;
  std::vector<std::string> discovery_evidence_ids;  // at least one

  friend bool operator==(const ResearchCandidate&, const ResearchCandidate&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchCandidate;
    return closed_record(
        "ResearchCandidate", required(&T::candidate_id, "candidateId").also_read_as("candidate_id"),
        required(&T::name, "name"), required(&T::location, "location"),
        required(&T::discovery_evidence_ids, "discoveryEvidenceIds")
            .also_read_as("discovery_evidence_ids"));
  }
};

struct ResearchQuery {
  std::string query_id;
  std::string query;
  std::vector<std::string> proposition_ids;  // the propositions this search gathers evidence for

  friend bool operator==(const ResearchQuery&, const ResearchQuery&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchQuery;
    return closed_record(
        "ResearchQuery", required(&T::query_id, "queryId").also_read_as("query_id"),
        required(&T::query, "query"),
        required(&T::proposition_ids, "propositionIds").also_read_as("proposition_ids"));
  }
};

struct ResearchLimits {
  std::uint8_t max_results_per_query = 0;
  std::uint32_t max_page_bytes = 0;
  std::uint8_t max_domains = 0;
  std::uint8_t max_retries = 0;
  std::uint32_t total_time_ms = 0;

  friend bool operator==(const ResearchLimits&, const ResearchLimits&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchLimits;
    return closed_record(
        "ResearchLimits",
        required(&T::max_results_per_query, "maxResultsPerQuery")
            .also_read_as("max_results_per_query"),
        required(&T::max_page_bytes, "maxPageBytes").also_read_as("max_page_bytes"),
        required(&T::max_domains, "maxDomains").also_read_as("max_domains"),
        required(&T::max_retries, "maxRetries").also_read_as("max_retries"),
        required(&T::total_time_ms, "totalTimeMs").also_read_as("total_time_ms"));
  }
};

// How recent supporting evidence must be. `as_of_date` is YYYY-MM-DD; absent means today.
struct ResearchFreshness {
  std::optional<std::string> as_of_date;
  std::optional<std::uint16_t> maximum_age_days;

  friend bool operator==(const ResearchFreshness&, const ResearchFreshness&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchFreshness;
    return closed_record(
        "ResearchFreshness", optional(&T::as_of_date, "asOfDate").also_read_as("as_of_date"),
        optional(&T::maximum_age_days, "maximumAgeDays").also_read_as("maximum_age_days"));
  }
};

struct SourceRequirement {
  std::uint8_t minimum_independent_domains = 0;
  std::uint8_t minimum_evidence_records = 0;

  friend bool operator==(const SourceRequirement&, const SourceRequirement&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SourceRequirement;
    return closed_record("SourceRequirement",
                         required(&T::minimum_independent_domains, "minimumIndependentDomains")
                             .also_read_as("minimum_independent_domains"),
                         required(&T::minimum_evidence_records, "minimumEvidenceRecords")
                             .also_read_as("minimum_evidence_records"));
  }
};

struct ResearchObservedValue {
  std::string value;
  std::string scale;
  std::string provider;
  bool higher_is_better = false;
  std::optional<std::uint64_t> review_count;

  friend bool operator==(const ResearchObservedValue&, const ResearchObservedValue&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchObservedValue;
    return closed_record(
        "ResearchObservedValue", required(&T::value, "value"), required(&T::scale, "scale"),
        required(&T::provider, "provider"),
        required(&T::higher_is_better, "higherIsBetter").also_read_as("higher_is_better"),
        optional(&T::review_count, "reviewCount").also_read_as("review_count"));
  }
};

struct ResearchProposition {
  std::string proposition_id;
  ResearchObligationKind obligation_kind = ResearchObligationKind::entity;
  std::string claim;
  bool required = false;  // whether the answer depends on this proposition being covered
  ResearchFreshness freshness;
  std::optional<std::string> geography;
  std::optional<std::string> timeframe;
  SourceRequirement source_requirement;
  std::vector<std::string> trusted_fact_refs;
  std::optional<std::string> subject_id;    // a candidateId
  std::optional<std::string> dimension_id;  // the propositionId of a dimension template
  std::optional<ResearchObservedValue> observed_value;

  friend bool operator==(const ResearchProposition&, const ResearchProposition&) = default;

  static constexpr auto json_record() {
    // Spelled out: the member `required` hides the field-list function of that name here.
    namespace fields = foundation::record_fields;
    using T = ResearchProposition;
    return fields::closed_record(
        "ResearchProposition",
        fields::required(&T::proposition_id, "propositionId").also_read_as("proposition_id"),
        fields::required(&T::obligation_kind, "obligationKind").also_read_as("obligation_kind"),
        fields::required(&T::claim, "claim"), fields::required(&T::required, "required"),
        fields::required(&T::freshness, "freshness"),
        fields::optional(&T::geography, "geography"), fields::optional(&T::timeframe, "timeframe"),
        fields::required(&T::source_requirement, "sourceRequirement")
            .also_read_as("source_requirement"),
        fields::required(&T::trusted_fact_refs, "trustedFactRefs")
            .also_read_as("trusted_fact_refs"),
        fields::optional(&T::subject_id, "subjectId").also_read_as("subject_id"),
        fields::optional(&T::dimension_id, "dimensionId").also_read_as("dimension_id"),
        fields::optional(&T::observed_value, "observedValue").also_read_as("observed_value"));
  }
};

// How the candidates of a verified comparison are ranked.
struct ResearchComparisonPolicy {
  std::uint16_t schema_version = 0;
  std::string ranking_template_id;
  ResearchRankingDirection direction = ResearchRankingDirection::higher_is_better;
  std::string provider_id;
  std::optional<observations::NormalizedDecimal> scale;
  std::optional<std::string> unit;
  std::vector<std::string> required_observation_template_ids;
  std::optional<std::string> sample_count_template_id;
  ResearchRoundingRule rounding_rule = ResearchRoundingRule::exact;
  ResearchRankingTieBreaker final_tie_breaker = ResearchRankingTieBreaker::candidate_id;

  friend bool operator==(const ResearchComparisonPolicy&,
                         const ResearchComparisonPolicy&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchComparisonPolicy;
    return closed_record(
        "ResearchComparisonPolicy",
        required(&T::schema_version, "schemaVersion").also_read_as("schema_version"),
        required(&T::ranking_template_id, "rankingTemplateId").also_read_as("ranking_template_id"),
        required(&T::direction, "direction"),
        required(&T::provider_id, "providerId").also_read_as("provider_id"),
        optional(&T::scale, "scale"), optional(&T::unit, "unit"),
        required(&T::required_observation_template_ids, "requiredObservationTemplateIds")
            .also_read_as("required_observation_template_ids"),
        optional(&T::sample_count_template_id, "sampleCountTemplateId")
            .also_read_as("sample_count_template_id"),
        required(&T::rounding_rule, "roundingRule").also_read_as("rounding_rule"),
        required(&T::final_tie_breaker, "finalTieBreaker").also_read_as("final_tie_breaker"));
  }
};

// How many more queries must bind the proposition at `position` in the plan's list.
struct QueryCoverageDeficit {
  std::size_t position = 0;
  std::size_t missing = 0;

  friend bool operator==(const QueryCoverageDeficit&, const QueryCoverageDeficit&) = default;
};

struct ResearchPlan {
  std::uint16_t schema_version = 0;
  std::string plan_id;
  std::vector<ResearchCandidate> candidates;  // absent in JSON reads as empty
  std::optional<std::uint8_t> requested_candidate_count;
  std::optional<ResearchSelectionMode> selection_mode;
  std::optional<ResearchComparisonPolicy> comparison_policy;
  std::vector<ResearchProposition> propositions;
  std::vector<ResearchQuery> queries;
  ResearchLimits limits;

  friend bool operator==(const ResearchPlan&, const ResearchPlan&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchPlan;
    return closed_record(
        "ResearchPlan", required(&T::schema_version, "schemaVersion").also_read_as("schema_version"),
        required(&T::plan_id, "planId").also_read_as("plan_id"),
        defaulted(&T::candidates, "candidates"),
        optional(&T::requested_candidate_count, "requestedCandidateCount")
            .also_read_as("requested_candidate_count"),
        optional(&T::selection_mode, "selectionMode").also_read_as("selection_mode"),
        optional(&T::comparison_policy, "comparisonPolicy").also_read_as("comparison_policy"),
        required(&T::propositions, "propositions"), required(&T::queries, "queries"),
        required(&T::limits, "limits"));
  }

  // The plan in normal form, checked with every rule including query coverage. Today is the UTC
  // date of `clock`. Errors: the first ResearchPlanError; the plan is dropped.
  static std::expected<ResearchPlan, ResearchPlanError> normalized(ResearchPlan plan,
                                                                   const foundation::Clock& clock);

  // As normalized, without the query coverage rules: for a plan whose queries are about to be
  // repaired.
  static std::expected<ResearchPlan, ResearchPlanError> normalized_for_query_coverage_repair(
      ResearchPlan plan, const foundation::Clock& clock);

  // Checks the rules in their fixed order and returns the first failure; changes nothing.
  // Callers pass require_query_coverage = true except before a query coverage repair.
  std::expected<void, ResearchPlanError> validate_internal(bool require_query_coverage,
                                                           const foundation::Clock& clock) const;

  // Refuses repeated identifiers (InvalidBounds), sorts the identifier lists inside candidates,
  // propositions and queries, and sorts candidates and propositions by identifier. Queries keep
  // their order: a coverage repair appends to them.
  std::expected<void, ResearchPlanError> normalize_collections();

  // Propositions bound by fewer queries than their minimum of independent domains, in list order.
  std::vector<QueryCoverageDeficit> query_coverage_deficits() const;
};

}  // namespace vask::execution::web::planner
