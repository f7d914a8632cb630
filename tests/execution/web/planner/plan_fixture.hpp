// A small verified-comparison research plan: two candidates, a measure template and an
// eligibility template, the four candidate cells, and two queries. Given out of order so that
// normalising it changes it. Valid on 2025-01-31 (UTC).
#pragma once

#include <cstdint>
#include <string>

#include "execution/web/planner/research_plan.hpp"
#include "foundation/json.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::planner::fixtures {

inline constexpr std::int64_t kJanuary31_2025 = 1738281600000;  // 2025-01-31T00:00:00Z

inline std::string proposition_json(const std::string& id, const std::string& kind,
                                    const std::string& subject = "",
                                    const std::string& dimension = "") {
  const auto optional_text = [](const std::string& text) {
    return text.empty() ? std::string("null") : "\"" + text + "\"";
  };
  return R"({"propositionId":")" + id + R"(","obligationKind":")" + kind +
         R"(","claim":"claim of )" + id +
         R"(","required":true,"freshness":{"asOfDate":"2025-01-30","maximumAgeDays":365},)"
         R"("geography":null,"timeframe":null,)"
         R"("sourceRequirement":{"minimumIndependentDomains":1,"minimumEvidenceRecords":1},)"
         R"("trustedFactRefs":[],"subjectId":)" +
         optional_text(subject) + R"(,"dimensionId":)" + optional_text(dimension) +
         R"(,"observedValue":null})";
}

inline std::string comparison_plan_json() {
  return R"({"schemaVersion":1,"planId":"research_cafes","candidates":[)"
         R"({"candidateId":"c2","name":"Cafe Two","location":"Lyon","discoveryEvidenceIds":["ev-b","ev-a"]},)"
         R"({"candidateId":"c1","name":"Cafe One","location":"Lyon","discoveryEvidenceIds":["ev-c"]}],)"
         R"("requestedCandidateCount":1,"selectionMode":"verified_comparison_v1",)"
         R"("comparisonPolicy":{"schemaVersion":1,"rankingTemplateId":"t1","direction":"higher_is_better",)"
         R"("providerId":"example reviews","scale":"5","unit":null,)"
         R"("requiredObservationTemplateIds":["t1"],"sampleCountTemplateId":null,)"
         R"("roundingRule":"exact","finalTieBreaker":"candidate_id"},"propositions":[)" +
         proposition_json("t2", "eligibility") + "," + proposition_json("t1", "measure") + "," +
         proposition_json("c2-t1", "measure", "c2", "t1") + "," +
         proposition_json("c1-t1", "measure", "c1", "t1") + "," +
         proposition_json("c1-t2", "eligibility", "c1", "t2") + "," +
         proposition_json("c2-t2", "eligibility", "c2", "t2") +
         R"(],"queries":[)"
         R"({"queryId":"q2","query":"best rated cafes lyon","propositionIds":["t2","t1","c2-t2","c2-t1","c1-t2","c1-t1"]},)"
         R"({"queryId":"q1","query":"cafe one lyon reviews","propositionIds":["c1-t1"]}],)"
         R"("limits":{"maxResultsPerQuery":5,"maxPageBytes":65536,"maxDomains":3,"maxRetries":1,"totalTimeMs":30000}})";
}

inline ResearchPlan comparison_plan() {
  return *foundation::read_json_value<ResearchPlan>(*foundation::read_json(comparison_plan_json()));
}

}  // namespace vask::execution::web::planner::fixtures
