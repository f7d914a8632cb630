// Projections of two small research runs for the evidence tests. The plain run: p1 needs two
// domains and is found on alpha.example.com and beta.example.org, p2 on alpha.example.com and
// gamma.example.net. The comparison run: two cafes, each with one review page that gives both
// its rating and its review count "(1204)", compared by rating with the review count as sample count.
// The qualified run: three shops, each found on its own page, asked for three options.
#pragma once

#include "execution/web/planner/research_plan.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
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


// A full plan proposition about candidate `subject`, as a qualified selection reads it.
inline foundation::Json candidate_proposition(
    std::string id, std::string subject, std::string claim,
    execution::web::planner::ResearchObligationKind kind, bool required = true) {
  execution::web::planner::ResearchProposition proposition;
  proposition.proposition_id = std::move(id);
  proposition.obligation_kind = kind;
  proposition.claim = std::move(claim);
  proposition.required = required;
  proposition.freshness.maximum_age_days = 30;
  proposition.source_requirement = {1, 1};
  proposition.subject_id = std::move(subject);
  proposition.dimension_id = "template";
  return foundation::write_json_value(proposition);
}

// Makes `result` a qualified selection asking for three options: record i is the discovery
// evidence of candidate "c<i+1>" and of provider result "<i+1>…" (64 of that hex digit; at most
// 15 records) of query q1, retrieved at (i+1) seconds.
inline void qualify(foundation::Json& result,
                    const std::vector<execution::web::planner::ResearchEvidenceRecord>& records) {
  const auto hex = [](char digit) { return std::string(64, digit); };
  result["selectionMode"] = "qualified_selection_v1";
  result["requestedCandidateCount"] = 3;
  foundation::Json candidates = foundation::Json::array();
  foundation::Json provider_records = foundation::Json::array();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string candidate = "c" + std::to_string(i + 1);
    candidates.push_back({{"candidateId", candidate},
                          {"name", "Shop " + candidate},
                          {"location", "Lyon"},
                          {"discoveryEvidenceIds",
                           foundation::Json::array({records[i].evidence_id})}});
    provider_records.push_back({{"queryId", "q1"},
                                {"resultId", hex("123456789abcdef"[i])},
                                {"canonicalUrl", records[i].source.canonical_url},
                                {"retrievedAtUnixMs", 1000 * (i + 1)}});
  }
  result["candidates"] = std::move(candidates);
  result["providerCoordinatorReceipt"] = {{"finalDisposition", "selected"},
                                          {"queryPlanDigest", hex('a')},
                                          {"selectedProvider", "duckduckgo_lite"},
                                          {"selectedResultSetDigest", hex('b')}};
  result["providerResultRecords"] = std::move(provider_records);
}

// Shop c1 is open late (eligibility) and has a verified price (attribute); c2 is open late, its
// price has no evidence; c3 is open late. Each page is one provider result of query q1.
struct QualifiedRun {
  std::vector<execution::web::planner::ResearchEvidenceRecord> records = records_of({
      {"https://one.example.com/shop", {"c1-open", "c1-price"}},
      {"https://two.example.org/shop", {"c2-open"}},
      {"https://three.example.net/shop", {"c3-open"}},
  });
  std::string id(std::size_t i) const { return records[i].evidence_id; }
  std::string url(std::size_t i) const { return records[i].source.canonical_url; }
  foundation::Json result() const {
    using execution::web::planner::ResearchObligationKind;
    foundation::Json result = result_of(
        records,
        foundation::Json::array({coverage_entry("c1-open", {id(0)}, records),
                                 coverage_entry("c1-price", {id(0)}, records),
                                 coverage_entry("c2-open", {id(1)}, records),
                                 coverage_entry("c2-price", {}, records),
                                 coverage_entry("c3-open", {id(2)}, records)}),
        foundation::Json::array(
            {candidate_proposition("c1-open", "c1", "Open until midnight",
                                   ResearchObligationKind::eligibility),
             candidate_proposition("c1-price", "c1", "Coffee costs 3 euros",
                                   ResearchObligationKind::attribute),
             candidate_proposition("c2-open", "c2", "Open until midnight",
                                   ResearchObligationKind::eligibility),
             candidate_proposition("c2-price", "c2", "Coffee costs 2 euros",
                                   ResearchObligationKind::attribute),
             candidate_proposition("c3-open", "c3", "Open until 11 pm",
                                   ResearchObligationKind::entity)}));
    qualify(result, records);
    return result;
  }
  foundation::Json projection() const {
    return *compact_public_research_context_with_budget(result(), 80640);
  }
};

}  // namespace vask::turns::runtime::research_fixture
