#include "turns/research/candidate_evidence_matrix.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "execution/web/planner/plan_fixture.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "research_evidence_fixture.hpp"
#include "turns/research/structural_evidence_binding.hpp"

namespace vask::turns::runtime {
namespace {

using execution::web::planner::ResearchPlan;
using foundation::Json;
namespace planner_fixtures = execution::web::planner::fixtures;

// Two cafes compared by rating (out of 5) with the review count as sample count, each cafe's
// rating and count read from one review page. The pages' numbers are given to the run as if a
// structured provider supplied them ("" leaves an atom as plain page text, without a provider).
struct MatrixRun {
  std::string one_text = "Cafe One is rated 4.6 out of 5 (1204) by guests.";
  std::string two_text = "Cafe Two is rated 4.2 out of 5 (310) by guests.";
  std::string one_provider = "example_reviews";
  std::string two_provider = "example_reviews";
  std::string direction = "higher_is_better";
  bool sample_count = true;
  int requested = 2;

  std::vector<execution::web::planner::ResearchEvidenceRecord> records() const {
    return research_fixture::records_of({
        {"https://cafeone.example.com/reviews", {"c1-rating", "c1-reviews", "rating", "reviews"},
         one_text},
        {"https://cafetwo.example.org/reviews", {"c2-rating", "c2-reviews", "rating", "reviews"},
         two_text},
    });
  }
  Json comparison_policy() const {
    return {{"schemaVersion", 1},
            {"rankingTemplateId", "rating"},
            {"direction", direction},
            {"providerId", "example_reviews"},
            {"scale", "5"},
            {"unit", nullptr},
            {"requiredObservationTemplateIds",
             sample_count ? Json::array({"rating", "reviews"}) : Json::array({"rating"})},
            {"sampleCountTemplateId", sample_count ? Json("reviews") : Json(nullptr)},
            {"roundingRule", "exact"},
            {"finalTieBreaker", "candidate_id"}};
  }
  Json projection() const {
    using research_fixture::coverage_entry;
    using research_fixture::proposition;
    const auto evidence = records();
    const std::string one = evidence[0].evidence_id;
    const std::string two = evidence[1].evidence_id;
    Json result = research_fixture::result_of(
        evidence,
        Json::array({coverage_entry("c1-rating", {one}, evidence),
                     coverage_entry("c1-reviews", {one}, evidence),
                     coverage_entry("c2-rating", {two}, evidence),
                     coverage_entry("c2-reviews", {two}, evidence),
                     coverage_entry("rating", {one, two}, evidence),
                     coverage_entry("reviews", {one, two}, evidence)}),
        Json::array({proposition("c1-rating", "c1", "rating"),
                     proposition("c1-reviews", "c1", "reviews"),
                     proposition("c2-rating", "c2", "rating"),
                     proposition("c2-reviews", "c2", "reviews"), proposition("rating"),
                     proposition("reviews")}));
    result["selectionMode"] = "verified_comparison_v1";
    result["comparisonPolicy"] = comparison_policy();
    Json projected = *compact_public_research_context_with_budget(result, 80640);
    for (Json& citation : projected["citations"]) {
      const std::string& provider = citation["canonicalUrl"].get<std::string>().find("cafeone") !=
                                            std::string::npos
                                        ? one_provider
                                        : two_provider;
      if (provider.empty()) continue;
      for (Json& atom : citation["scalarAtoms"]) {
        atom["provider"] = {{"providerId", provider},
                            {"provenance",
                             {{"kind", "structured_field"},
                              {"canonical_field_path", "/aggregateRating"},
                              {"serialized_value_digest", std::string(64, 'c')}}}};
      }
    }
    return projected;
  }
  ResearchPlan plan() const {
    const auto evidence = records();
    const auto p = [](const char* id, const char* subject = "", const char* dimension = "") {
      return planner_fixtures::proposition_json(id, "measure", subject, dimension);
    };
    const std::string text =
        R"({"schemaVersion":1,"planId":"plan-1","candidates":[)"
        R"({"candidateId":"c1","name":"Cafe One","location":"Lyon","discoveryEvidenceIds":[")" +
        evidence[0].evidence_id +
        R"("]},{"candidateId":"c2","name":"Cafe Two","location":"Lyon","discoveryEvidenceIds":[")" +
        evidence[1].evidence_id + R"("]}],"requestedCandidateCount":)" +
        std::to_string(requested) + R"(,"selectionMode":"verified_comparison_v1","comparisonPolicy":)" +
        foundation::write_compact_json(comparison_policy()) + R"(,"propositions":[)" +
        p("rating") + "," + p("reviews") + "," + p("c1-rating", "c1", "rating") + "," +
        p("c1-reviews", "c1", "reviews") + "," + p("c2-rating", "c2", "rating") + "," +
        p("c2-reviews", "c2", "reviews") +
        R"(],"queries":[{"queryId":"q1","query":"cafe ratings lyon","propositionIds":)"
        R"(["c1-rating","c1-reviews","c2-rating","c2-reviews","rating","reviews"]}],)"
        R"("limits":{"maxResultsPerQuery":5,"maxPageBytes":65536,"maxDomains":3,"maxRetries":1,"totalTimeMs":30000}})";
    return *foundation::read_json_value<ResearchPlan>(*foundation::read_json(text));
  }
};

const foundation::ManualClock kClock(planner_fixtures::kJanuary31_2025);

std::vector<std::optional<std::uint64_t>> ranks(const CandidateEvidenceMatrix& matrix) {
  std::vector<std::optional<std::uint64_t>> ranks;
  for (const auto& row : matrix.rows) ranks.push_back(row.rank);
  return ranks;
}

TEST(CandidateEvidenceMatrix, RanksTwoCafesByTheRatingAndReviewCountOfOnePageEach) {
  const MatrixRun run;
  Json projection = run.projection();
  const Json mapping = structurally_bind_research_evidence(projection)->canonical_mapping;
  const auto built = build_candidate_evidence_matrix(run.plan(), projection, mapping, kClock);
  ASSERT_TRUE(built.has_value()) << built.error();
  ASSERT_TRUE(built->has_value());
  const CandidateEvidenceMatrix& matrix = **built;

  // One page gives each cafe two atoms: its rating for the ranking, its count for the sample.
  const auto& c1 = matrix.rows[0];
  ASSERT_TRUE(c1.ranking_observation && c1.sample_count_observation);
  EXPECT_EQ(c1.ranking_observation->evidence_id, c1.sample_count_observation->evidence_id);
  EXPECT_NE(c1.ranking_observation->scalar_atom.atom_id,
            c1.sample_count_observation->scalar_atom.atom_id);
  EXPECT_EQ(c1.ranking_observation->scalar_atom.value.text(), "4.6");
  EXPECT_EQ(c1.sample_count_observation->scalar_atom.value.text(), "1204");
  EXPECT_EQ(c1.cells[0].canonical_origins, std::vector<std::string>{"https://cafeone.example.com"});
  EXPECT_EQ(ranks(matrix), (std::vector<std::optional<std::uint64_t>>{1, 2}));
  EXPECT_TRUE(matrix.complete);
  EXPECT_EQ(matrix.ranking_scale, "5");

  const auto applied =
      apply_candidate_evidence_matrix_to_projection(run.plan(), projection, mapping, kClock);
  ASSERT_TRUE(applied.has_value()) << applied.error();
  EXPECT_EQ(*applied, true);
  EXPECT_EQ(projection["researchDisposition"], "SUPPORTED_ANSWER");
  EXPECT_EQ(projection["candidateEvidenceMatrix"], foundation::write_json_value(matrix));
  ASSERT_EQ(projection["rankedCandidates"].size(), 2u);
  EXPECT_EQ(projection["rankedCandidates"][0]["candidateId"], "c1");  // plan order
  EXPECT_EQ(projection["rankedCandidates"][0]["rankingObservation"]["evidenceId"],
            c1.ranking_observation->evidence_id);
}

TEST(CandidateEvidenceMatrix, EachRunRanksAndCompletesAsItsEvidenceAllows) {
  using Ranks = std::vector<std::optional<std::uint64_t>>;
  const struct Case {
    std::string name;
    std::function<void(MatrixRun&)> alter;
    Ranks ranks;
    bool complete;
  } cases[] = {
      {"lower is better", [](MatrixRun& r) { r.direction = "lower_is_better"; }, {2, 1}, true},
      // 4.60 equals 4.6: the larger review count ranks first.
      {"equal ratings", [](MatrixRun& r) { r.one_text = "Cafe One is rated 4.60 out of 5 (98) today.";
                                           r.two_text = "Cafe Two is rated 4.6 out of 5 (310) today."; },
       {2, 1}, true},
      {"equal ratings without a sample count",
       [](MatrixRun& r) {
         r.sample_count = false;
         r.one_text = "Cafe One is rated 4.6 out of 5 (98) today.";
         r.two_text = "Cafe Two is rated 4.6 out of 5 (310) today.";
       },
       {1, 2}, true},
      {"another scale", [](MatrixRun& r) { r.one_text = "Cafe One is rated 9 out of 50 (12) today.";
                                        r.two_text = "Cafe Two is rated 10 out of 50 (12) today."; },
       {std::nullopt, std::nullopt}, false},  // another scale than the policy's
      {"another provider", [](MatrixRun& r) { r.two_provider = "other_reviews"; },
       {1, std::nullopt}, false},
      {"page text only", [](MatrixRun& r) { r.one_provider = r.two_provider = ""; },
       {std::nullopt, std::nullopt}, false},
      {"a zero review count", [](MatrixRun& r) { r.one_text = "Cafe One is rated 4.6 out of 5 (0) today."; },
       {std::nullopt, 1}, false},
      {"one of one requested", [](MatrixRun& r) { r.requested = 1; r.two_provider = "other_reviews"; },
       {1, std::nullopt}, true},
  };
  for (const Case& c : cases) {
    MatrixRun run;
    c.alter(run);
    Json projection = run.projection();
    const auto bound = structurally_bind_research_evidence(projection);
    ASSERT_TRUE(bound.has_value()) << c.name << ": " << bound.error();
    const auto applied = apply_candidate_evidence_matrix_to_projection(
        run.plan(), projection, bound->canonical_mapping, kClock);
    ASSERT_TRUE(applied.has_value()) << c.name << ": " << applied.error();
    const auto matrix = **build_candidate_evidence_matrix(run.plan(), run.projection(),
                                                         bound->canonical_mapping, kClock);
    EXPECT_EQ(ranks(matrix), c.ranks) << c.name;
    EXPECT_EQ(*applied, c.complete) << c.name;
    if (c.complete) continue;
    EXPECT_EQ(projection["completionStatus"], "evidence_insufficient") << c.name;
    EXPECT_EQ(projection["failureCode"], "research_candidate_evidence_insufficient") << c.name;
    EXPECT_EQ(projection["researchDisposition"], "EVIDENCE_UNAVAILABLE") << c.name;
  }
}

TEST(CandidateEvidenceMatrix, RefusalsAndPlansWithoutCandidatesLeaveTheProjection) {
  const MatrixRun run;
  const Json projection = run.projection();
  const Json mapping = structurally_bind_research_evidence(projection)->canonical_mapping;
  const struct Case {
    std::string name;
    std::function<void(ResearchPlan&, Json&, Json&)> alter;
    std::optional<std::string_view> error;
  } cases[] = {
      {"no candidates",
       [](ResearchPlan& plan, Json&, Json&) {
         plan.candidates.clear();
         plan.comparison_policy.reset();
       },
       std::nullopt},
      {"invalid plan", [](ResearchPlan& plan, Json&, Json&) { plan.schema_version = 2; },
       "the candidate evidence plan is invalid"},
      {"qualified plan",
       [](ResearchPlan& plan, Json&, Json&) {
         plan.comparison_policy.reset();
         plan.selection_mode = execution::web::planner::ResearchSelectionMode::qualified_selection_v1;
       },
       "candidate ranking has no frozen comparison policy"},
      {"noncanonical mapping",
       [](ResearchPlan&, Json&, Json& m) { m["evidenceBindings"][0]["supportedClaim"] = "claim"; },
       "the candidate evidence mapping is not canonical"},
  };
  for (const Case& c : cases) {
    ResearchPlan plan = run.plan();
    Json altered = projection;
    Json altered_mapping = mapping;
    c.alter(plan, altered, altered_mapping);
    const Json before = altered;
    const auto applied =
        apply_candidate_evidence_matrix_to_projection(plan, altered, altered_mapping, kClock);
    if (c.error) {
      ASSERT_FALSE(applied.has_value()) << c.name;
      EXPECT_EQ(applied.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(applied.has_value()) << c.name << ": " << applied.error();
      EXPECT_FALSE(applied->has_value()) << c.name;
    }
    EXPECT_EQ(altered, before) << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::runtime
