#include "turns/research/research_adjudication_projection.hpp"

#include <gtest/gtest.h>

#include "foundation/json_writer.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;

Json mapping(Json supported, Json unsupported) {
  return {{"schemaVersion", 3},
          {"evidenceBindings", Json::array()},
          {"observationBindings", Json::array()},
          {"supportedPropositionIds", std::move(supported)},
          {"unsupportedPropositionIds", std::move(unsupported)}};
}

Json projection() {
  return {{"planId", "p"},
          {"completionStatus", "complete"},
          {"failureCode", nullptr},
          {"coverage", Json::array({{{"propositionId", "p1"}, {"required", true}, {"covered", true}},
                                    {{"propositionId", "p2"}, {"required", "yes"}},
                                    {{"propositionId", "p3"}, {"required", false}},
                                    {{"required", true}}})}};
}

TEST(ApplyResearchEvidenceAdjudication, MarksCoverageAndSetsTheDisposition) {
  Json adjudicated = projection();
  const Json m = mapping(Json::array({"p1"}), Json::array({"p2", "p3"}));
  ASSERT_TRUE(apply_research_evidence_adjudication_to_projection(adjudicated, m, {"p2"}).has_value());
  EXPECT_EQ(foundation::write_compact_json(adjudicated["coverage"]),
            R"([{"propositionId":"p1","required":true,"covered":true},)"
            R"({"propositionId":"p2","required":"yes","covered":false},)"
            R"({"propositionId":"p3","required":false,"covered":false},{"required":true}])");
  EXPECT_EQ(adjudicated["semanticEvidenceMapping"], m);
  EXPECT_EQ(adjudicated["semanticEvidenceAdjudicated"], true);
  EXPECT_EQ(adjudicated["completionStatus"], "evidence_insufficient");
  EXPECT_EQ(adjudicated["failureCode"], "research_semantic_evidence_insufficient");
  EXPECT_EQ(adjudicated["researchDisposition"], "EVIDENCE_UNAVAILABLE");
  // Existing members keep their places.
  EXPECT_EQ(adjudicated.begin().key(), "planId");
  EXPECT_EQ(std::next(adjudicated.begin()).key(), "completionStatus");

  Json complete = {{"coverage", Json::array()}};
  ASSERT_TRUE(apply_research_evidence_adjudication_to_projection(
                  complete, mapping(Json::array(), Json::array()), {})
                  .has_value());
  EXPECT_EQ(complete["completionStatus"], "complete");
  EXPECT_EQ(complete["failureCode"], nullptr);
  EXPECT_EQ(complete["researchDisposition"], "SUPPORTED_ANSWER");
}

TEST(ApplyResearchEvidenceAdjudication, RefusesWithoutChangingWhatItCannotApply) {
  const Json m = mapping(Json::array({"p1"}), Json::array({"p2", "p3"}));
  const struct {
    const char* name;
    Json projection;
    Json mapping;
    std::vector<std::string> unsupported;
    std::string_view message;
  } cases[] = {
      {"a mapping without its members", projection(), {{"schemaVersion", 3}}, {"p2"},
       "the adjudicated research evidence mapping is invalid"},
      {"schema 2", projection(), [&] { Json x = m; x["schemaVersion"] = 2; return x; }(), {"p2"},
       "the adjudicated research evidence mapping schema is unsupported"},
      {"a repeated id", projection(), m, {"p2", "p2"},
       "the unsupported required proposition list contains duplicates"},
      {"not an object", Json::array(), m, {"p2"}, "the projected research result is not an object"},
      {"no coverage", Json::object(), m, {"p2"}, "the projected research coverage is unavailable"},
  };
  for (const auto& c : cases) {
    Json edited = c.projection;
    const auto result = apply_research_evidence_adjudication_to_projection(edited, c.mapping, c.unsupported);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
    EXPECT_EQ(edited, c.projection) << c.name;
  }
  Json empty = {{"coverage", Json::array()}};
  EXPECT_EQ(apply_research_evidence_adjudication_to_projection(empty, m, {"p2"}).error(),
            "the adjudicated unsupported proposition set is inconsistent");
  Json inconsistent = projection();
  EXPECT_EQ(apply_research_evidence_adjudication_to_projection(inconsistent, m, {}).error(),
            "the adjudicated unsupported proposition set is inconsistent");
}

}  // namespace
}  // namespace vask::turns::runtime
