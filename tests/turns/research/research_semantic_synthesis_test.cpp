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

// The qualified run asking for `requested` options: its three shops are all supported.
struct QualifiedSynthesis {
  research_fixture::QualifiedRun run;
  Json projection;
  Json mapping;

  explicit QualifiedSynthesis(int requested) : projection(run.projection()) {
    projection["requestedCandidateCount"] = requested;
    mapping = structurally_bind_research_evidence(projection)->canonical_mapping;
  }
};

std::string qualified_reply(std::string_view final_response, Json ordered_ids,
                            bool ranking_claim = false) {
  return foundation::write_compact_json(
      Json{{"finalResponse", final_response},
           {"optionSelection",
            {{"orderedCandidateIds", std::move(ordered_ids)},
             {"rankingClaim", ranking_claim},
             {"selectionSemantics", "presentation_only"}}}});
}

TEST(ResearchSemanticSynthesisContract, AsksAQualifiedSelectionForExactlyTheEligibleCount) {
  const struct {
    int requested;
    std::string_view count;
  } cases[] = {{2, "2"}, {5, "3"}};
  for (const auto& c : cases) {
    const QualifiedSynthesis s(c.requested);
    const auto contract =
        require_autonomous_research_final_response({}, s.projection, s.mapping, std::nullopt);
    ASSERT_TRUE(contract.has_value()) << contract.error();
    const std::vector<std::string> eligible =
        c.requested == 2 ? std::vector<std::string>{"c1", "c2"}
                         : std::vector<std::string>{"c1", "c2", "c3"};
    EXPECT_EQ((*contract)["researchResult"]["eligibleCandidateIds"], Json(eligible));
    std::string ids;
    for (const std::string& id : eligible) ids += (ids.empty() ? "\"" : ",\"") + id + "\"";
    EXPECT_EQ(foundation::write_compact_json((*contract)["outputSchema"]),
              R"({"type":"object","additionalProperties":false,)"
              R"("required":["finalResponse","optionSelection"],)"
              R"("properties":{"finalResponse":{"type":"string","minLength":1},)"
              R"("optionSelection":{"type":"object","additionalProperties":false,)"
              R"("required":["orderedCandidateIds","rankingClaim","selectionSemantics"],)"
              R"("properties":{"orderedCandidateIds":{"type":"array","minItems":)" +
                  std::string(c.count) + R"(,"maxItems":)" + std::string(c.count) +
                  R"(,"uniqueItems":true,"items":{"type":"string","enum":[)" + ids +
                  R"(]}},"rankingClaim":{"const":false},)"
                  R"("selectionSemantics":{"const":"presentation_only"}}}}})");
    const Json& instructions = (*contract)["instructions"];
    ASSERT_EQ(instructions.size(), 11u);
    EXPECT_TRUE(instructions[7].get<std::string>().starts_with("Choose and order exactly"));
  }

  QualifiedSynthesis over(21);
  EXPECT_EQ(require_autonomous_research_final_response({}, over.projection, over.mapping,
                                                       std::nullopt)
                .error(),
            "the qualified selection authority exceeds trusted-state capacity");
}

TEST(ParseAndValidateResearchSemanticResponse, BuildsTheQualifiedSelectionInTheModelsOrder) {
  // Two of three supported shops are asked for: c3 stays out and its claim needs no citation.
  const QualifiedSynthesis s(2);
  const std::string one = "[one](" + s.run.url(0) + ")";
  const std::string two = "[two](" + s.run.url(1) + ")";
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string_view> message;
  } cases[] = {
      {"both presented and cited", qualified_reply("Two " + two + ", one " + one, {"c2", "c1"}),
       std::nullopt},
      {"no option selection", reply("Two " + two + ", one " + one),
       "the qualified research response has no option selection"},
      {"a chosen shop uncited", qualified_reply("Two " + two + ", one", {"c2", "c1"}),
       "a supported research proposition has no bound inline Markdown citation"},
      {"a ranking claim", qualified_reply("Two " + two + ", one " + one, {"c2", "c1"}, true),
       "the qualified selection candidate order is invalid"},
      {"one shop short", qualified_reply("Two " + two, {"c2"}),
       "the qualified selection candidate order is invalid"},
      {"a shop beyond the count", qualified_reply("Two " + two + ", one " + one, {"c3", "c1"}),
       "the qualified selection candidate order is invalid"},
      {"another semantics",
       R"({"finalResponse":"x","optionSelection":{"orderedCandidateIds":["c1","c2"],"rankingClaim":false,"selectionSemantics":"ranked"}})",
       "the research response is not the required JSON object"},
  };
  for (const auto& c : cases) {
    const auto result = parse_and_validate_research_semantic_response(c.text, s.projection, s.mapping);
    if (c.message) {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), *c.message) << c.name;
      continue;
    }
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
    ASSERT_TRUE(result->presented_selection.has_value());
    const auto& options = result->presented_selection->options;
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].canonical_result_id, std::string(64, '2'));
    EXPECT_EQ(options[1].canonical_result_id, std::string(64, '1'));
    EXPECT_TRUE(result->presented_selection->requested_count_satisfied);
  }
}

}  // namespace
}  // namespace vask::turns::runtime
