#include "turns/research/research_semantic_synthesis.hpp"

#include <gtest/gtest.h>

#include "foundation/json_writer.hpp"
#include "research_evidence_fixture.hpp"
#include "turns/research/structural_evidence_binding.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;

struct Synthesis {
  research_fixture::PlainRun run;
  Json projection = run.projection();
  Json mapping = structurally_bind_research_evidence(projection)->canonical_mapping;
};

std::string reply(std::string_view final_response) {
  return foundation::write_compact_json(Json{{"finalResponse", final_response}});
}

TEST(ResearchSemanticSynthesisContract, ShowsTheBindingAndAFinalResponseSchemaForPlainResearch) {
  const Synthesis s;
  const Json context = {{"autonomousMessages", Json::array({{{"role", "user"}}})}};
  const auto contract =
      require_autonomous_research_final_response(context, s.projection, s.mapping, std::nullopt);
  ASSERT_TRUE(contract.has_value()) << contract.error();
  std::vector<std::string> keys;
  for (const auto& [key, value] : contract->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"contract", "autonomousMessages", "tools",
                                            "researchSemanticBinding", "researchResult",
                                            "outputSchema", "instructions"}));
  EXPECT_EQ((*contract)["contract"], "vask.research_semantic_synthesis.v2");
  EXPECT_EQ((*contract)["autonomousMessages"], context["autonomousMessages"]);
  const Json& binding = (*contract)["researchSemanticBinding"];
  EXPECT_EQ(binding["requiredPropositionIds"], Json::array({"p1", "p2"}));
  EXPECT_EQ(binding["evidence"].size(), 3u);
  EXPECT_EQ(binding["authoritativeEvidenceMapping"], s.mapping);
  EXPECT_EQ(foundation::write_compact_json((*contract)["outputSchema"]),
            R"({"type":"object","additionalProperties":false,"required":["finalResponse"],)"
            R"("properties":{"finalResponse":{"type":"string","minLength":1}}})");
  EXPECT_EQ((*contract)["researchResult"]["eligibleCandidateIds"], Json::array());
  EXPECT_EQ((*contract)["instructions"].size(), 7u);
}

TEST(ResearchSemanticSynthesisContract, RefusesANoncanonicalMappingAndAnUnknownMode) {
  Synthesis s;
  Json mapping = s.mapping;
  mapping["evidenceBindings"][0]["supportingExcerpt"] = "quoted";
  EXPECT_EQ(require_autonomous_research_final_response({}, s.projection, mapping, std::nullopt).error(),
            "the adjudicated research evidence mapping is not canonical");
  s.projection["selectionMode"] = "ranked_v9";
  EXPECT_EQ(require_autonomous_research_final_response({}, s.projection, s.mapping, std::nullopt).error(),
            "the research synthesis selection mode is invalid");
}

TEST(ParseAndValidateResearchSemanticResponse, AcceptsOnlyBoundCitationsOfEverySupportedClaim) {
  const Synthesis s;
  const std::string a = s.run.url(0);  // p1 and p2
  const std::string b = s.run.url(1);  // p1
  constexpr std::string_view kUnbound = "the research final response cites an unbound HTTP source";
  constexpr std::string_view kUncited =
      "a supported research proposition has no bound inline Markdown citation";
  constexpr std::string_view kNotObject = "the research response is not the required JSON object";
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string_view> message;
  } cases[] = {
      {"both claims through one page", reply("Both hold [alpha](" + a + ")."), std::nullopt},
      {"fenced json", "```json\n" + reply("Both hold [alpha](" + a + ").") + "\n```", std::nullopt},
      {"fenced", "```" + reply("Both hold [alpha](" + a + ").") + "```", std::nullopt},
      {"an open fence", "```json\n" + reply("x"), "the research response JSON fence is incomplete"},
      {"four backticks", "````", "the research response JSON fence is incomplete"},
      {"an empty fenced block", "``````", kNotObject},
      {"an extra key", R"({"finalResponse":"x","note":1})", kNotObject},
      {"prose", "Both hold.", kNotObject},
      {"a blank answer", reply("  \n"), "the research final response is empty"},
      {"an option selection",
       R"({"finalResponse":"x","optionSelection":{"orderedCandidateIds":[],"rankingClaim":false,"selectionSemantics":"presentation_only"}})",
       "a non-qualified research response supplied an option selection"},
      {"an inline link elsewhere", reply("Both [alpha](" + a + ") [x](https://other.example.com/)"),
       kUnbound},
      {"an autolink elsewhere", reply("Both [alpha](" + a + ") <https://other.example.com/>"),
       kUnbound},
      {"an upper-case autolink", reply("Both [alpha](" + a + ") <HTTPS://other.example.com/>"),
       kUnbound},
      {"a bare URL elsewhere", reply("Both [alpha](" + a + ") see https://other.example.com/"),
       kUnbound},
      {"an upper-case link", reply("Both [alpha](" + a + ") [x](HTTPS://other.example.com/)"),
       kUnbound},
      {"p2 uncited", reply("P1 holds [beta](" + b + ")."), kUncited},
      {"an autolink is not a citation", reply("Both hold <" + a + ">."), kUncited},
      {"the same site at another address", reply("Both hold [alpha](" + a + "x)."), kUnbound},
  };
  for (const auto& c : cases) {
    const auto result = parse_and_validate_research_semantic_response(c.text, s.projection, s.mapping);
    if (c.message) {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), *c.message) << c.name;
    } else {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
    }
  }
}

TEST(ParseAndValidateResearchSemanticResponse, RefusesAMappingChangedSinceTheContract) {
  Synthesis s;
  const std::string answer = reply("Both hold [alpha](" + s.run.url(0) + ").");
  Json mapping = s.mapping;
  mapping["evidenceBindings"][0]["supportedClaim"] = "claim";
  EXPECT_EQ(parse_and_validate_research_semantic_response(answer, s.projection, mapping).error(),
            "the final research response received a noncanonical evidence mapping");
  s.projection["selectionMode"] = 7;
  EXPECT_EQ(parse_and_validate_research_semantic_response(answer, s.projection, s.mapping).error(),
            "the research response selection mode is invalid");
  const auto accepted = parse_and_validate_research_semantic_response(
      answer, Synthesis{}.projection, s.mapping);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(accepted->final_response, "Both hold [alpha](" + s.run.url(0) + ").");
}

}  // namespace
}  // namespace vask::turns::runtime
