// Hand-made research results for the research-turn tests: evidence records built from page texts
// (so their scalar atoms verify), coverage entries over them, and the result object around both.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "execution/web/planner/research_evidence.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "support/public_evidence_fixture.hpp"

namespace vask::turns::runtime::research_fixture {

struct Source {
  std::string url;
  std::vector<std::string> propositions;
  std::string text = {};  // "Plain text from <url>" when empty
};

inline std::vector<execution::web::planner::ResearchEvidenceRecord> records_of(
    const std::vector<Source>& sources) {
  std::vector<execution::web::planner::ResearchEvidenceRecord> records;
  for (const Source& source : sources) {
    const execution::web::planner::ResearchQuery query{"q1", "q", source.propositions};
    const std::string text = source.text.empty() ? "Plain text from " + source.url : source.text;
    records.push_back(*execution::web::planner::try_evidence_record(
        query, test_support::public_evidence(text, source.url)));
  }
  return records;
}

inline foundation::Json coverage_entry(
    std::string proposition, std::vector<std::string> ids,
    const std::vector<execution::web::planner::ResearchEvidenceRecord>& records,
    std::uint64_t minimum_domains = 1, bool required = true) {
  foundation::Json evidence_ids = foundation::Json::array();
  foundation::Json origins = foundation::Json::array();
  for (const std::string& id : ids) {
    evidence_ids.push_back(id);
    for (const auto& record : records) {
      if (record.evidence_id == id) origins.push_back(record.source.canonical_origin);
    }
  }
  return {{"propositionId", std::move(proposition)}, {"required", required},
          {"evidenceIds", std::move(evidence_ids)}, {"independentOrigins", std::move(origins)},
          {"minimumEvidenceRecords", 1}, {"minimumIndependentDomains", minimum_domains},
          {"freshnessMet", true}};
}

inline foundation::Json result_of(
    const std::vector<execution::web::planner::ResearchEvidenceRecord>& records,
    foundation::Json coverage, foundation::Json propositions = foundation::Json::array()) {
  foundation::Json evidence = foundation::Json::array();
  foundation::Json citations = foundation::Json::array();
  for (const auto& record : records) {
    evidence.push_back(foundation::write_json_value(record));
    citations.push_back(
        foundation::write_json_value(execution::web::planner::citation_of(record)));
  }
  return {{"planId", "plan-1"},
          {"propositions", std::move(propositions)},
          {"completionStatus", "complete"},
          {"executedQueries", foundation::Json::array({"q1"})},
          {"queryTerminalLedger", foundation::Json::array()},
          {"evidence", std::move(evidence)},
          {"coverage", std::move(coverage)},
          {"citations", std::move(citations)}};
}

inline foundation::Json proposition(std::string id, std::string subject = {},
                                    std::string dimension = {}) {
  foundation::Json definition = {{"propositionId", id}, {"claim", "claim of " + id}};
  if (!subject.empty()) definition["subjectId"] = std::move(subject);
  if (!dimension.empty()) definition["dimensionId"] = std::move(dimension);
  return definition;
}

}  // namespace vask::turns::runtime::research_fixture
