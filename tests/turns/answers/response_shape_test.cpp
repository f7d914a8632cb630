#include "turns/answers/response_shape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;
using Segments = std::optional<std::vector<std::string>>;

TEST(ResponseShape, ParsingSeparatesNoneInvalidAndValidShapes) {
  const std::pair<const char*, int> cases[] = {  // 0 none, 1 invalid, 2 shape
      {"null", 0},
      {R"({"kind":"word_ceiling","value":4096})", 2},
      {R"({"kind":"word_ceiling","value":4097})", 1},
      {R"({"kind":"bullet_count","value":65})", 1},
      {R"({"kind":"sentence_count","value":0})", 1},
      {R"({"kind":"bullet_count","value":3,"extra":1})", 1},
      {R"({"kind":"bullet_count"})", 1},
      {R"({"kind":"paragraphs","value":3})", 1},
      {R"(["bullet_count",4])", 2},
      {R"(["bullet_count",4,1])", 1},
  };
  for (const auto& [text, outcome] : cases) {
    const Json value = *foundation::read_json(text);
    EXPECT_EQ(static_cast<int>(parse_response_shape(&value).index()), outcome) << text;
  }
  EXPECT_TRUE(std::holds_alternative<NoResponseShape>(parse_response_shape(nullptr)));
}

TEST(ResponseShape, BulletsAndWordsAreCountedMechanically) {
  EXPECT_EQ(mechanical_markdown_bullet_count("- one\n  * two\r\n+ three\n1. four\n-five\n"), 3u);
  const ResponseShapeV1 five_words{ResponseShapeKindV1::word_ceiling, 5};
  EXPECT_FALSE(response_shape_reduction("one two  three\tfour\nfive", five_words, {}));
  const auto over = response_shape_reduction("one two three four five six", five_words, {});
  ASSERT_TRUE(over);
  EXPECT_EQ(over->schema_path, "$.responseShape");
  EXPECT_EQ(over->reason_code, "response_shape_word_ceiling_unmet");
  EXPECT_EQ(response_word_count("\u00A0a\u3000b "), 2u);  // Unicode white space separates
}

TEST(ResponseShape, SentenceSegmentsMustBeOrderedSingleSentences) {
  const std::string answer = "Rates rose. Prices fell?! Then calm";
  const ResponseShapeV1 two{ResponseShapeKindV1::sentence_count, 2};
  const std::pair<Segments, bool> cases[] = {
      {std::vector<std::string>{"Rates rose.", "Prices fell?!"}, true},
      {std::vector<std::string>{"Prices fell?!", "Rates rose."}, false},  // out of order
      {std::vector<std::string>{"Rates rose.", " Prices fell?!"}, false},  // leading space
      {std::vector<std::string>{"Rates rose. Prices fell?!", "Then calm"}, false},
      {std::vector<std::string>{"Rates rose."}, false},
      {std::nullopt, false},
  };
  for (const auto& [segments, satisfied] : cases) {
    const auto reduction = response_shape_reduction(answer, two, segments);
    EXPECT_EQ(!reduction, satisfied);
    if (reduction) {
      EXPECT_EQ(reduction->reason_code, "response_shape_sentence_count_unmet");
    }
  }
  EXPECT_EQ(foundation::write_compact_json(response_shape_observation(
                answer, two, std::vector<std::string>{"Rates rose.", "Prices fell?!"})),
            R"({"schemaVersion":1,"requested":{"kind":"sentence_count","value":2},)"
            R"("satisfied":true,"observedSentenceSegmentCount":2,"observedBulletCount":0,)"
            R"("observedWordCount":6})");
}

TEST(ResponseShape, ContractGainsShapeInstructionAndSentenceEvidence) {
  const Json string_branch = {{"properties", {{"finalResponse", {{"type", "string"}}}}}};
  const Json object_branch = {{"properties", {{"finalResponse", {{"type", "object"}}}}}};
  Json contract = {{"instructions", {"first"}},
                   {"outputSchema", {{"oneOf", {object_branch, string_branch}}}}};
  const ResponseShapeV1 three{ResponseShapeKindV1::sentence_count, 3};
  ASSERT_TRUE(apply_response_shape_to_final_contract(contract, three));
  EXPECT_EQ(contract["responseShape"], (Json{{"kind", "sentence_count"}, {"value", 3}}));
  EXPECT_EQ(contract["instructions"].size(), 2u);
  const Json& schema = contract["outputSchema"]["oneOf"];
  EXPECT_FALSE(schema[0]["properties"].contains("responseShapeEvidence"));
  EXPECT_EQ(schema[1]["properties"]["responseShapeEvidence"]["properties"]["sentenceSegments"]
                  ["maxItems"],
            3);

  const std::pair<Json, std::string_view> failures[] = {
      {Json::array(), "the final response contract is not an object"},
      {Json{{"instructions", "x"}}, "the final response contract has no instruction array"},
      {Json{{"instructions", Json::array()}}, "the final response contract has no output schema"},
      {Json{{"instructions", Json::array()}, {"outputSchema", object_branch}},
       "the final response schema has no finalResponse branch"},
  };
  for (auto [failing, message] : failures) {
    EXPECT_EQ(apply_response_shape_to_final_contract(failing, three).error(), message);
  }
  Json untouched = {{"instructions", Json::array()}};
  EXPECT_TRUE(apply_response_shape_to_final_contract(untouched, std::nullopt));
  EXPECT_EQ(untouched, (Json{{"instructions", Json::array()}}));
}

TEST(ResponseShape, SchemaFragmentOffersNullOrOneKind) {
  const Json schema = model_response_shape_schema();
  ASSERT_EQ(schema["oneOf"].size(), 4u);
  EXPECT_EQ(foundation::write_compact_json(schema["oneOf"][3]),
            R"({"type":"object","additionalProperties":false,"required":["kind","value"],)"
            R"("properties":{"kind":{"const":"word_ceiling"},"value":{"type":"integer",)"
            R"("minimum":1,"maximum":4096,"description":"Maximum requested word count."}}})");
}

TEST(ResponseShape, LimitationsSectionLines) {
  const std::string document =
      "- before any heading\n"
      "## Known LIMITATIONS\n"
      "- sample is small\n"
      "> - quoted bullet\n"
      "\n"
      "### Method\n"
      "- not returned\n";
  EXPECT_EQ(markdown_section_lines(document),
            (std::vector<std::string>{"sample is small", "- quoted bullet"}));
}

}  // namespace
}  // namespace vask::turns::answers
