// Projections of two small research runs for the evidence tests. The plain run: p1 needs two
// domains and is found on alpha.example.com and beta.example.org, p2 on alpha.example.com and
// gamma.example.net. The comparison run: two cafes, each with one review page that gives both
// its rating and its review count "(1204)", compared by rating with the review count as sample count.
#pragma once

#include "foundation/json.hpp"
#include "research_result_fixture.hpp"
#include "turns/research/public_research_projection.hpp"

namespace vask::turns::runtime::research_fixture {

struct PlainRun {
  std::vector<execution::web::planner::ResearchEvidenceRecord> records = records_of({
      {"https://alpha.example.com/a", {"p1", "p2"}},
      {"https://beta.example.org/b", {"p1"}},
      {"https://gamma.example.net/c", {"p2"}},
  });
  std::string id(std::size_t i) const { return records[i].evidence_id; }
  std::string url(std::size_t i) const { return records[i].source.canonical_url; }
  foundation::Json result() const {
    return result_of(records,
                     foundation::Json::array({coverage_entry("p1", {id(0), id(1)}, records, 2),
                                              coverage_entry("p2", {id(0), id(2)}, records)}),
                     foundation::Json::array({proposition("p1"), proposition("p2")}));
  }
  foundation::Json projection() const {
    return *compact_public_research_context_with_budget(result(), 80640);
  }
};

struct ComparisonRun {
  std::vector<execution::web::planner::ResearchEvidenceRecord> records = records_of({
      {"https://cafeone.example.com/reviews",
       {"c1-rating", "c1-reviews"},
       "Cafe One is rated 4.6 out of 5 (1204) by guests."},
      {"https://cafetwo.example.org/reviews",
       {"c2-rating", "c2-reviews"},
       "Cafe Two is rated 4.2 out of 5 (310) by guests."},
  });
  std::string id(std::size_t i) const { return records[i].evidence_id; }
  foundation::Json result() const {
    foundation::Json result = result_of(
        records,
        foundation::Json::array({coverage_entry("c1-rating", {id(0)}, records),
                                 coverage_entry("c1-reviews", {id(0)}, records),
                                 coverage_entry("c2-rating", {id(1)}, records),
                                 coverage_entry("c2-reviews", {id(1)}, records)}),
        foundation::Json::array({proposition("c1-rating", "c1", "rating"),
                                 proposition("c1-reviews", "c1", "reviews"),
                                 proposition("c2-rating", "c2", "rating"),
                                 proposition("c2-reviews", "c2", "reviews")}));
    result["selectionMode"] = "verified_comparison_v1";
    result["comparisonPolicy"] = {
        {"schemaVersion", 1},          {"rankingTemplateId", "rating"},
        {"direction", "higher_is_better"}, {"providerId", "example_reviews"},
        {"scale", "5"},                {"unit", nullptr},
        {"requiredObservationTemplateIds", foundation::Json::array({"rating", "reviews"})},
        {"sampleCountTemplateId", "reviews"},
        {"roundingRule", "exact"},     {"finalTieBreaker", "candidate_id"}};
    return result;
  }
  foundation::Json projection() const {
    return *compact_public_research_context_with_budget(result(), 80640);
  }
};

}  // namespace vask::turns::runtime::research_fixture
