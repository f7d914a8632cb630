#include "turns/research/research_evidence_adjudication.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"
#include "research_evidence_fixture.hpp"
#include "turns/research/structural_evidence_binding.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;

// The comparison run's structural mapping, which validates.
struct Adjudication {
  Json projection = research_fixture::ComparisonRun{}.projection();
  ProjectedResearchSemanticPolicy policy = *projected_research_semantic_policy(projection);
  Json mapping = structurally_bind_research_evidence(projection)->canonical_mapping;
};

std::optional<std::string_view> refusal(const Json& mapping,
                                        const ProjectedResearchSemanticPolicy& policy) {
  const auto output = research_adjudication_output_from_mapping(mapping);
  if (!output) return output.error();
  const auto validated = validate_research_evidence_adjudication_output(*output, policy);
  if (!validated) return validated.error();
  return std::nullopt;
}

TEST(StructuralEvidenceBinding, BindsRatingAndReviewCountOfOnePageToTwoAtoms) {
  const Adjudication a;
  const Json& observations = a.mapping["observationBindings"];
  ASSERT_EQ(observations.size(), 4u);
  for (const Json& binding : observations) {
    const std::string proposition = binding["propositionId"];
    const auto& atoms = a.policy.evidence.at(binding["evidenceId"]).scalar_atoms;
    const auto& atom = atoms.at(binding["scalarAtomId"]);
    const bool count = atom.syntax == execution::web::observations::ResearchScalarSyntax::count;
    EXPECT_EQ(count, proposition.ends_with("-reviews")) << proposition;
  }
  EXPECT_NE(observations[0]["scalarAtomId"], observations[1]["scalarAtomId"]);
  EXPECT_EQ(a.mapping["supportedPropositionIds"],
            Json::array({"c1-rating", "c1-reviews", "c2-rating", "c2-reviews"}));
  // The structural mapping is its own canonical form: bindings carry no excerpt or claim.
  EXPECT_TRUE(foundation::json_equal(
      a.mapping, canonical_research_evidence_mapping(*research_adjudication_output_from_mapping(a.mapping))));
  for (const Json& binding : a.mapping["evidenceBindings"]) {
    EXPECT_EQ(binding.size(), 2u);
  }
  EXPECT_EQ(refusal(a.mapping, a.policy), std::nullopt);
}

TEST(StructuralEvidenceBinding, ClassifiesByThresholds) {
  const research_fixture::PlainRun run;
  Json projection = run.projection();
  auto bound = structurally_bind_research_evidence(projection);
  ASSERT_TRUE(bound.has_value()) << bound.error();
  EXPECT_EQ(bound->canonical_mapping["supportedPropositionIds"], Json::array({"p1", "p2"}));
  EXPECT_TRUE(bound->unsupported_required_propositions.empty());

  // p1 keeps one domain: unsupported, and the mapping still validates.
  projection["coverage"][0]["independentOrigins"] = Json::array({"https://alpha.example.com"});
  bound = structurally_bind_research_evidence(projection);
  ASSERT_TRUE(bound.has_value()) << bound.error();
  EXPECT_EQ(bound->canonical_mapping["unsupportedPropositionIds"], Json::array({"p1"}));
  EXPECT_EQ(bound->unsupported_required_propositions, std::vector<std::string>{"p1"});
}

TEST(StructuralEvidenceBinding, AScalarPropositionWithoutAtomsIsRefused) {
  Json projection = research_fixture::ComparisonRun{}.projection();
  for (Json& citation : projection["citations"]) citation["scalarAtoms"] = Json::array();
  const auto bound = structurally_bind_research_evidence(projection);
  ASSERT_FALSE(bound.has_value());
  EXPECT_EQ(bound.error(), "a structurally supported scalar proposition has no typed scalar atom");
}

TEST(ResearchEvidenceAdjudication, EachAlteredMappingGivesItsMessage) {
  const Adjudication a;
  const struct {
    const char* name;
    std::function<void(Json&)> edit;
    std::optional<std::string_view> message;
  } cases[] = {
      {"an extra key", [](Json& m) { m["extra"] = 1; },
       "the adjudicated research evidence mapping is invalid"},
      {"a binding without propositions", [](Json& m) { m["evidenceBindings"][0].erase("propositionIds"); },
       "the adjudicated research evidence mapping is invalid"},
      {"schema 2", [](Json& m) { m["schemaVersion"] = 2; },
       "the adjudicated research evidence mapping schema is unsupported"},
      {"an unknown supported id", [](Json& m) { m["supportedPropositionIds"].push_back("zz"); },
       "the supported proposition list contains a duplicate or unknown identity"},
      {"a repeated unsupported id",
       [](Json& m) { m["unsupportedPropositionIds"] = Json::array({"zz"}); },
       "the unsupported proposition list contains a duplicate or unknown identity"},
      {"overlapping lists",
       [](Json& m) { m["unsupportedPropositionIds"] = Json::array({"c1-rating"}); },
       "the supported and unsupported proposition lists overlap"},
      {"an unclassified required proposition",
       [](Json& m) { m["supportedPropositionIds"].erase(3); },
       "the research response does not classify every required proposition"},
      {"an empty binding", [](Json& m) { m["evidenceBindings"][0]["propositionIds"] = Json::array(); },
       "the evidence bindings contain an empty or duplicated entry"},
      {"one evidence bound twice",
       [](Json& m) {
         Json second = m["evidenceBindings"][0];
         second["propositionIds"] = Json::array({second["propositionIds"][0]});
         m["evidenceBindings"].push_back(second);
       },
       "the evidence bindings contain an empty or duplicated entry"},
      {"unknown evidence", [](Json& m) { m["evidenceBindings"][0]["evidenceId"] = "evidence_zz"; },
       "an evidence binding references an unknown evidence identity"},
      {"a proposition listed twice",
       [](Json& m) {
         Json& ids = m["evidenceBindings"][0]["propositionIds"];
         ids.push_back(ids[0]);
       },
       "an evidence binding overclaims its allowed propositions"},
      {"a proposition the record does not support",
       [](Json& m) {
         // The first record (by id) is one cafe's page; the other cafe's rating is not its.
         const bool first_is_c1 = m["evidenceBindings"][0]["propositionIds"][0] == "c1-rating";
         m["evidenceBindings"][0]["propositionIds"].push_back(first_is_c1 ? "c2-rating" : "c1-rating");
       },
       "an evidence binding overclaims its allowed propositions"},
      {"an observation of an unknown proposition",
       [](Json& m) { m["observationBindings"][0]["propositionId"] = "zz"; },
       "an observation binding references an unknown proposition identity"},
      {"an observation of unknown evidence",
       [](Json& m) { m["observationBindings"][0]["evidenceId"] = "evidence_zz"; },
       "an observation binding references an unknown evidence identity"},
      {"one atom for two propositions",
       [](Json& m) { m["observationBindings"][1]["scalarAtomId"] = m["observationBindings"][0]["scalarAtomId"]; },
       "an observation binding violates the authoritative identity graph"},
      {"an atom the record lacks",
       [](Json& m) { m["observationBindings"][0]["scalarAtomId"] = "atom_zz"; },
       "an observation binding violates the authoritative identity graph"},
      {"two observations of one proposition",
       [](Json& m) { m["observationBindings"].push_back(m["observationBindings"][0]); },
       "an observation binding violates the authoritative identity graph"},
      {"a supported scalar proposition without observation",
       [](Json& m) { m["observationBindings"].erase(3); },
       "every supported scalar proposition must have exactly one primary observation binding"},
      {"an unsupported proposition that meets its thresholds",
       [](Json& m) {
         m["supportedPropositionIds"] = Json::array({"c1-rating", "c1-reviews", "c2-rating"});
         m["unsupportedPropositionIds"] = Json::array({"c2-reviews"});
         m["observationBindings"].erase(3);
       },
       "the proposition support classification conflicts with its evidence thresholds"},
      {"supporting excerpts pass validation", [](Json& m) { m["evidenceBindings"][0]["supportingExcerpt"] = "x"; },
       std::nullopt},
  };
  for (const auto& c : cases) {
    Json mapping = a.mapping;
    c.edit(mapping);
    EXPECT_EQ(refusal(mapping, a.policy), c.message) << c.name;
  }
}

TEST(ResearchEvidenceAdjudication, ThresholdsDecideSupport) {
  // A proposition marked stale can only be unsupported, however much evidence it has.
  Adjudication a;
  a.policy.propositions.at("c2-reviews").freshness_met = false;
  EXPECT_EQ(refusal(a.mapping, a.policy),
            "the proposition support classification conflicts with its evidence thresholds");
  // A record whose origin is not among the proposition's origins adds no domain.
  Adjudication b;
  b.policy.propositions.at("c1-rating").independent_origins = {"elsewhere.example.com"};
  EXPECT_EQ(refusal(b.mapping, b.policy),
            "the proposition support classification conflicts with its evidence thresholds");
}

TEST(ResearchEvidenceAdjudication, CanonicalFormDropsExcerptsAndKeepsOrder) {
  const Adjudication a;
  Json mapping = a.mapping;
  mapping["evidenceBindings"][0]["supportingExcerpt"] = "excerpt";
  const auto output = research_adjudication_output_from_mapping(mapping);
  ASSERT_TRUE(output.has_value());
  const Json canonical = canonical_research_evidence_mapping(*output);
  EXPECT_FALSE(foundation::json_equal(canonical, mapping));
  EXPECT_TRUE(foundation::json_equal(canonical, a.mapping));
  EXPECT_EQ(validate_research_evidence_adjudication_output(
                {2, {}, {}, {}, {}}, a.policy)
                .error(),
            "the research adjudication schema is unsupported");
}

TEST(ValidatedSupportedResearchBindings, ChecksAStoredMappingWithoutAPolicy) {
  const Json base = {{"schemaVersion", 3},
                     {"evidenceBindings", Json::array({{{"evidenceId", "e1"},
                                                         {"propositionIds", Json::array({"p1", "p2"})}},
                                                        {{"evidenceId", "e2"},
                                                         {"propositionIds", Json::array({"p2"})}}})},
                     {"observationBindings", Json::array()},
                     {"supportedPropositionIds", Json::array({"p1"})},
                     {"unsupportedPropositionIds", Json::array({"p2"})}};
  const auto bindings = validated_supported_research_bindings(base);
  ASSERT_TRUE(bindings.has_value()) << bindings.error();
  EXPECT_EQ(bindings->supported_propositions_by_evidence.size(), 1u);
  EXPECT_EQ(bindings->supported_propositions_by_evidence.at("e1"), (TextSet{"p1"}));
  EXPECT_EQ(bindings->classified_propositions, (TextSet{"p1", "p2"}));

  const struct {
    const char* name;
    std::function<void(Json&)> edit;
    std::string_view message;
  } cases[] = {
      {"not an object", [](Json& m) { m = Json::array(); },
       "the persisted research evidence mapping is not the required object"},
      {"schema 4", [](Json& m) { m["schemaVersion"] = 4; },
       "the persisted research evidence mapping schema is unsupported"},
      {"overlap", [](Json& m) { m["unsupportedPropositionIds"].push_back("p1"); },
       "the persisted research proposition classification is invalid"},
      {"an empty id", [](Json& m) { m["supportedPropositionIds"].push_back(""); },
       "the persisted research proposition classification is invalid"},
      {"an unclassified proposition", [](Json& m) { m["evidenceBindings"][1]["propositionIds"] = Json::array({"p9"}); },
       "the persisted research evidence bindings are invalid"},
      {"a repeated evidence id", [](Json& m) { m["evidenceBindings"][1]["evidenceId"] = "e1"; },
       "the persisted research evidence bindings are invalid"},
      {"a supported proposition no binding names",
       [](Json& m) { m["evidenceBindings"][0]["propositionIds"] = Json::array({"p2"}); },
       "a supported research proposition has no semantic evidence binding"},
  };
  for (const auto& c : cases) {
    Json mapping = base;
    c.edit(mapping);
    const auto result = validated_supported_research_bindings(mapping);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::runtime
