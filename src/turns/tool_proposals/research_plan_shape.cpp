#include "turns/tool_proposals/research_plan_shape.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include "turns/tool_proposals/rejected_candidate_diagnostic.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using Names = std::vector<std::string>;

constexpr std::size_t kDescribedPropositions = 6;
constexpr std::size_t kDescribedQueries = 10;

const Names& root_names() {
  static const Names names = {"schemaVersion",
                              "schema_version",
                              "planId",
                              "plan_id",
                              "candidates",
                              "requestedCandidateCount",
                              "requested_candidate_count",
                              "selectionMode",
                              "selection_mode",
                              "comparisonPolicy",
                              "comparison_policy",
                              "propositions",
                              "queries",
                              "limits"};
  return names;
}

const Names& proposition_names() {
  static const Names names = {"propositionId",
                              "proposition_id",
                              "obligationKind",
                              "obligation_kind",
                              "claim",
                              "required",
                              "freshness",
                              "geography",
                              "timeframe",
                              "sourceRequirement",
                              "source_requirement",
                              "trustedFactRefs",
                              "trusted_fact_refs",
                              "subjectId",
                              "subject_id",
                              "dimensionId",
                              "dimension_id",
                              "observedValue",
                              "observed_value"};
  return names;
}

const Names& freshness_names() {
  static const Names names = {"asOfDate", "as_of_date", "maximumAgeDays", "maximum_age_days"};
  return names;
}

const Names& source_requirement_names() {
  static const Names names = {"minimumIndependentDomains", "minimum_independent_domains",
                              "minimumEvidenceRecords", "minimum_evidence_records"};
  return names;
}

const Names& query_names() {
  static const Names names = {"queryId", "query_id", "query", "propositionIds", "proposition_ids"};
  return names;
}

const Names& limit_names() {
  static const Names names = {
      "maxResultsPerQuery", "max_results_per_query", "maxPageBytes", "max_page_bytes",
      "maxDomains",         "max_domains",           "maxRetries",   "max_retries",
      "totalTimeMs",        "total_time_ms"};
  return names;
}

// The member `key` of `object`, or null when it is absent or `object` is not an object.
const Json& member_or_null(const Json& object, const char* key) {
  static const Json null_value;
  if (!object.is_object()) return null_value;
  const auto found = object.find(key);
  return found == object.end() ? null_value : *found;
}

std::size_t array_size(const Json& value) { return value.is_array() ? value.size() : 0; }

}  // namespace

Json research_proposition_shape_rows(const Json& propositions) {
  Json rows = Json::array();
  if (!propositions.is_array()) return rows;
  for (const Json& proposition : propositions) {
    if (rows.size() == kDescribedPropositions) break;
    const bool camel_case = proposition.is_object() && proposition.contains("sourceRequirement");
    const Json& requirement =
        member_or_null(proposition, camel_case ? "sourceRequirement" : "source_requirement");
    Json row = Json::object();
    row["object"] = object_shape_signature(proposition, proposition_names());
    row["freshness"] =
        object_shape_signature(member_or_null(proposition, "freshness"), freshness_names());
    row["sourceRequirement"] = object_shape_signature(requirement, source_requirement_names());
    rows.push_back(std::move(row));
  }
  return rows;
}

Json research_plan_shape_signature(const Json& plan) {
  const Json& propositions = member_or_null(plan, "propositions");
  const Json& queries = member_or_null(plan, "queries");
  Json query_shapes = Json::array();
  if (queries.is_array()) {
    for (const Json& query : queries) {
      if (query_shapes.size() == kDescribedQueries) break;
      query_shapes.push_back(object_shape_signature(query, query_names()));
    }
  }
  Json shape = Json::object();
  shape["root"] = object_shape_signature(plan, root_names());
  shape["propositionCount"] = array_size(propositions);
  shape["propositions"] = research_proposition_shape_rows(propositions);
  shape["queryCount"] = array_size(queries);
  shape["queries"] = std::move(query_shapes);
  shape["limits"] = object_shape_signature(member_or_null(plan, "limits"), limit_names());
  return shape;
}

}  // namespace vask::turns::tool_proposals
