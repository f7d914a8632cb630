#include "turns/research/research_semantic_policy.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "research_evidence_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;

TEST(ProjectedResearchSemanticPolicy, ReadsPropositionsThresholdsAndEvidence) {
  const research_fixture::PlainRun run;
  const auto policy = projected_research_semantic_policy(run.projection());
  ASSERT_TRUE(policy.has_value()) << policy.error();
  ASSERT_EQ(policy->propositions.size(), 2u);
  const auto& p1 = policy->propositions.at("p1");
  EXPECT_EQ(p1.claim, "claim of p1");
  EXPECT_EQ(p1.minimum_independent_domains, 2u);
  EXPECT_EQ(p1.independent_origins, (TextSet{"example.com", "example.org"}));
  EXPECT_TRUE(p1.required);
  EXPECT_TRUE(p1.freshness_met);
  EXPECT_FALSE(p1.scalar);
  const auto& first = policy->evidence.at(run.id(0));
  EXPECT_EQ(first.proposition_ids, (TextSet{"p1", "p2"}));
  EXPECT_EQ(first.canonical_origin, "example.com");
  EXPECT_EQ(first.canonical_url, run.url(0));

  const auto comparison =
      projected_research_semantic_policy(research_fixture::ComparisonRun{}.projection());
  ASSERT_TRUE(comparison.has_value()) << comparison.error();
  EXPECT_TRUE(comparison->propositions.at("c1-reviews").scalar);
  EXPECT_FALSE(comparison->evidence.begin()->second.scalar_atoms.empty());
}

TEST(ProjectedResearchSemanticPolicy, EachMalformedPartGivesItsMessage) {
  const Json original = research_fixture::ComparisonRun{}.projection();
  const struct {
    const char* name;
    std::function<void(Json&)> edit;
    std::string_view message;
  } cases[] = {
      {"no propositions or coverage",
       [](Json& p) {
         p.erase("propositions");
         p.erase("coverage");
       },
       "the projected research propositions are unavailable"},
      {"coverage not an array", [](Json& p) { p["coverage"] = 1; },
       "the projected research coverage is unavailable"},
      {"no citations", [](Json& p) { p.erase("citations"); },
       "the projected research citations are unavailable"},
      {"a comparison policy that does not read", [](Json& p) { p["comparisonPolicy"]["x"] = 1; },
       "the projected comparison policy is invalid"},
      {"an empty definition id", [](Json& p) { p["propositions"][0]["propositionId"] = ""; },
       "a projected proposition definition has an invalid identity"},
      {"a blank claim", [](Json& p) { p["propositions"][1]["claim"] = " \t"; },
       "a projected proposition definition has an invalid claim"},
      {"a subject without a dimension", [](Json& p) { p["propositions"][0].erase("dimensionId"); },
       "a projected proposition definition names a subject or dimension alone"},
      {"a repeated definition", [](Json& p) { p["propositions"][1] = p["propositions"][0]; },
       "a projected proposition definition is duplicated"},
      {"a coverage id that is no text", [](Json& p) { p["coverage"][0]["propositionId"] = 3; },
       "a projected proposition identity is invalid"},
      {"coverage without a definition", [](Json& p) { p["coverage"][0]["propositionId"] = "zz"; },
       "a projected proposition has no exact claim"},
      {"an evidence threshold of 1.0",
       [](Json& p) { p["coverage"][0]["minimumEvidenceRecords"] = 1.0; },
       "a projected proposition evidence threshold is invalid"},
      {"a domain threshold of 0", [](Json& p) { p["coverage"][0]["minimumIndependentDomains"] = 0; },
       "a projected proposition domain threshold is invalid"},
      {"no evidence ids", [](Json& p) { p["coverage"][0].erase("evidenceIds"); },
       "a projected proposition has no verified evidence identities"},
      {"a numeric evidence id", [](Json& p) { p["coverage"][0]["evidenceIds"].push_back(1); },
       "a projected proposition has an invalid evidence identity"},
      {"a repeated evidence id",
       [](Json& p) {
         Json& ids = p["coverage"][0]["evidenceIds"];
         ids.push_back(ids[0]);
       },
       "a projected proposition has duplicated evidence identities"},
      {"no origins", [](Json& p) { p["coverage"][0]["independentOrigins"] = nullptr; },
       "a projected proposition has no verified independent origins"},
      {"an ftp origin",
       [](Json& p) { p["coverage"][0]["independentOrigins"].push_back("ftp://x.example.com"); },
       "a projected proposition has an invalid independent origin"},
      {"a repeated coverage entry", [](Json& p) { p["coverage"][1] = p["coverage"][0]; },
       "a projected proposition identity is duplicated"},
      {"nothing required",
       [](Json& p) {
         for (Json& entry : p["coverage"]) entry["required"] = false;
       },
       "the projected research result has no required proposition"},
      {"an empty evidence id", [](Json& p) { p["citations"][0]["evidenceId"] = ""; },
       "a projected evidence identity is invalid"},
      {"no proposition binding", [](Json& p) { p["citations"][0].erase("propositionIds"); },
       "projected evidence has no proposition binding"},
      {"a numeric proposition", [](Json& p) { p["citations"][0]["propositionIds"].push_back(2); },
       "projected evidence has an invalid proposition identity"},
      {"a repeated proposition",
       [](Json& p) {
         Json& ids = p["citations"][0]["propositionIds"];
         ids.push_back(ids[0]);
       },
       "projected evidence has duplicated proposition bindings"},
      {"evidence no listed proposition covers",
       [](Json& p) { p["citations"][0]["propositionIds"] = Json::array({"c2-rating"}); },
       "projected evidence has an invalid proposition binding"},
      {"no origin", [](Json& p) { p["citations"][0].erase("canonicalOrigin"); },
       "projected evidence has no canonical origin"},
      {"an origin of another scheme",
       [](Json& p) { p["citations"][0]["canonicalOrigin"] = "mailto:a@b.c"; },
       "projected evidence has an invalid canonical origin"},
      {"a relative URL", [](Json& p) { p["citations"][0]["canonicalUrl"] = "/reviews"; },
       "projected evidence has an invalid canonical URL"},
      {"a blank title", [](Json& p) { p["citations"][0]["title"] = ""; },
       "projected evidence has an invalid title"},
      {"a blank excerpt", [](Json& p) { p["citations"][0]["excerpt"] = " "; },
       "projected evidence has an invalid excerpt"},
      {"a numeric timestamp", [](Json& p) { p["citations"][0]["sourceTimestamp"] = 5; },
       "projected evidence has an invalid source timestamp"},
      {"an upper-case digest",
       [](Json& p) {
         std::string digest = p["citations"][0]["sourceDigest"];
         for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         p["citations"][0]["sourceDigest"] = digest;
       },
       "projected evidence has an invalid source digest"},
      {"no atom carrier", [](Json& p) { p["citations"][0]["scalarAtoms"] = nullptr; },
       "projected evidence has no scalar atom carrier"},
      {"an atom that does not read", [](Json& p) { p["citations"][0]["scalarAtoms"][0] = 1; },
       "projected evidence contains an invalid scalar atom"},
      {"an atom of another record",
       [](Json& p) { p["citations"][0]["scalarAtoms"][0] = p["citations"][1]["scalarAtoms"][0]; },
       "a projected scalar atom is not bound to its evidence"},
      {"a repeated atom",
       [](Json& p) { p["citations"][0]["scalarAtoms"][1] = p["citations"][0]["scalarAtoms"][0]; },
       "projected evidence contains duplicated scalar atom identities"},
      {"a repeated record", [](Json& p) { p["citations"][1] = p["citations"][0]; },
       "a projected evidence identity is duplicated"},
  };
  for (const auto& c : cases) {
    Json projection = original;
    c.edit(projection);
    const auto policy = projected_research_semantic_policy(projection);
    ASSERT_FALSE(policy.has_value()) << c.name;
    EXPECT_EQ(policy.error(), c.message) << c.name;
  }
}

TEST(ProjectedResearchSemanticPolicy, AcceptsLenientForms) {
  Json projection = research_fixture::ComparisonRun{}.projection();
  projection["comparisonPolicy"] = nullptr;
  projection["coverage"][0]["required"] = "yes";
  projection["coverage"][1]["evidenceIds"] = Json::array();
  projection["citations"][0]["sourceTimestamp"] = nullptr;
  const auto policy = projected_research_semantic_policy(projection);
  ASSERT_TRUE(policy.has_value()) << policy.error();
  EXPECT_FALSE(policy->propositions.at("c1-rating").scalar);
  EXPECT_TRUE(policy->propositions.at("c1-rating").required);
  const std::string first = projection["citations"][0]["evidenceId"];
  EXPECT_FALSE(policy->evidence.at(first).source_timestamp.has_value());
  // The record keeps only the propositions whose coverage lists it.
  EXPECT_EQ(policy->evidence.at(first).proposition_ids, (TextSet{"c1-rating"}));
}

}  // namespace
}  // namespace vask::turns::runtime
