#include "turns/selection/research_evidence_views.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/json_writer.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

routing::facts::TrustedResolvedResearchObservation observation(std::string value) {
  routing::facts::TrustedResolvedResearchObservation observed;
  observed.scalar_atom.value = *execution::web::observations::NormalizedDecimal::parse(value);
  return observed;
}

CandidateEvidenceRow row(std::string id, std::optional<std::string> value,
                         std::optional<std::string> samples = std::nullopt) {
  CandidateEvidenceRow candidate;
  candidate.candidate_id = std::move(id);
  candidate.eligible = value.has_value();
  if (value) candidate.ranking_observation = observation(*value);
  if (samples) candidate.sample_count_observation = observation(*samples);
  return candidate;
}

// Ranks the eligible rows the way the matrix builder does: a stable sort of their indices.
std::vector<std::string> ranked(std::vector<CandidateEvidenceRow> rows,
                                ResearchRankingDirection direction) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].eligible) order.push_back(i);
  }
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    return candidate_ranking_order(rows, direction, a, b) < 0;
  });
  std::vector<std::string> ids;
  for (const std::size_t i : order) ids.push_back(rows[i].candidate_id);
  return ids;
}

TEST(CandidateRankingOrder, ValueThenSamplesThenIdentifier) {
  using enum ResearchRankingDirection;
  EXPECT_EQ(ranked({row("a", "9"), row("b", "10")}, higher_is_better),
            (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(ranked({row("a", "2"), row("b", "1.5")}, lower_is_better),
            (std::vector<std::string>{"b", "a"}));
  for (const auto direction : {higher_is_better, lower_is_better}) {
    EXPECT_EQ(ranked({row("a", "5"), row("b", "5", "3")}, direction),
              (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(ranked({row("a", "5", "12"), row("b", "5", "40")}, direction),
              (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(ranked({row("alpha", "5"), row("Delta", "5"), row("abc", "5"), row("ab", "5"),
                      row("skip", std::nullopt)},
                     direction),
              (std::vector<std::string>{"Delta", "ab", "abc", "alpha"}));
  }
}

TEST(ResearchEvidenceViews, ResultProjectionsInResultIdOrder) {
  CompactQualifiedSelectionAuthority authority;
  authority.compact_results["r2"] = {"r2", "e2", "Two", "https://b.example/", "snip", 20};
  authority.compact_results["r1"] = {"r1", "e1", "One", "https://a.example/", "text", 10};
  const auto sources = source_evidence_authority_entries(authority);
  EXPECT_EQ(foundation::write_compact_json(Json(sources)),
            R"([{"evidenceId":"e1","title":"One","canonicalUrl":"https://a.example/",)"
            R"("retrievedAtUnixMs":10},{"evidenceId":"e2","title":"Two",)"
            R"("canonicalUrl":"https://b.example/","retrievedAtUnixMs":20}])");
  const auto batch = selected_batch_result_entries(authority);
  EXPECT_EQ(foundation::write_compact_json(batch[0]),
            R"({"resultId":"r1","evidenceId":"e1","citationId":"r1","title":"One",)"
            R"("canonicalUrl":"https://a.example/","snippet":"text","retrievedAtUnixMs":10})");
  EXPECT_TRUE(selected_batch_result_entries({}).empty());
}

TEST(ResearchEvidenceViews, CitationsAndBindingsKeepTheirOrder) {
  const std::vector<Json> citations = {Json{{"evidenceId", "e1"}, {"title", 3}}, Json(5)};
  const auto discovery = discovery_evidence_entries(citations);
  EXPECT_EQ(foundation::write_compact_json(discovery[0]),
            R"({"evidenceId":"e1","title":3,"excerpt":null,"canonicalUrl":null,)"
            R"("canonicalOrigin":null,"sourceTimestamp":null})");
  EXPECT_EQ(foundation::write_compact_json(discovery[1]),
            R"({"evidenceId":null,"title":null,"excerpt":null,"canonicalUrl":null,)"
            R"("canonicalOrigin":null,"sourceTimestamp":null})");

  const std::vector<ResearchSemanticEvidenceBinding> bindings = {
      {"e1", {"p1", "p1"}, "excerpt text", "claim"}};
  EXPECT_EQ(foundation::write_compact_json(canonical_evidence_binding_entries(bindings)[0]),
            R"({"evidenceId":"e1","propositionIds":["p1","p1"]})");
}

}  // namespace
}  // namespace vask::turns::selection
