// A finished research run of the comparison plan (plan_fixture.hpp): result cards turned into
// public evidence, bound to their queries as evidence records, with the ledger that matches them.
// Every proposition is covered, so the output is "complete" on 2025-01-31 (UTC).
#pragma once

#include <string>
#include <vector>

#include "execution/web/planner/plan_fixture.hpp"
#include "execution/web/planner/research_evidence.hpp"
#include "execution/web/planner/research_execution_output.hpp"
#include "execution/web/retrieval/source_evidence.hpp"

namespace vask::execution::web::planner::fixtures {

inline constexpr std::uint64_t kRetrievedAt = kJanuary31_2025 - 3600000;  // 2025-01-30T23:00Z

inline ResearchPlan normalized_comparison_plan() {
  const foundation::ManualClock clock(kJanuary31_2025);
  return *ResearchPlan::normalized(comparison_plan(), clock);
}

inline ResearchEvidenceRecord evidence_from_card(const ResearchPlan& plan,
                                                 const std::string& query_id,
                                                 retrieval::SearchResultSnippet card) {
  for (const ResearchQuery& query : plan.queries) {
    if (query.query_id == query_id) {
      return *try_evidence_record(query, *card.source_evidence_at(kRetrievedAt));
    }
  }
  throw std::logic_error("no such query");
}

inline std::vector<ResearchEvidenceRecord> run_evidence(const ResearchPlan& plan) {
  return {
      evidence_from_card(plan, "q2",
                         {"Best cafes in Lyon", "https://cafes.example.com/lyon#top",
                          "Cafe One is rated 4.6 out of 5 by 1,204 guests.", "2025-01-20"}),
      evidence_from_card(plan, "q2",
                         {"Lyon coffee guide", "https://guide.example.org/lyon",
                          "Cafe Two scores 4.2/5 across 310 reviews.", "Jan 25, 2025"}),
      evidence_from_card(plan, "q1",
                         {"Cafe One", "https://cafeone.example.net/",
                          "Cafe One opened in 2019 and serves espresso for \xE2\x82\xAC"
                          "2.50.",
                          "2025-01-10T09:00:00Z"}),
  };
}

inline std::vector<ResearchQueryTerminalRecord> run_ledger() {
  using enum ResearchQueryTerminalStatus;
  return {{"q2", completed_with_evidence, 1, 2, std::nullopt},
          {"q1", completed_with_evidence, 2, 1, std::nullopt}};
}

}  // namespace vask::execution::web::planner::fixtures
