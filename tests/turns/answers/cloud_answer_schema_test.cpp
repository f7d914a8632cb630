#include "turns/answers/cloud_answer_schema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_writer.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;
using Suggestions = std::vector<std::string>;

TEST(CloudAnswerSchema, SchemaMembersInOrder) {
  EXPECT_EQ(foundation::write_compact_json(cloud_answer_schema()),
            R"({"type":"object","additionalProperties":false,)"
            R"("required":["finalResponse","followUpSuggestions"],"properties":{)"
            R"("finalResponse":{"type":"string","minLength":1,"maxLength":65536},)"
            R"("followUpSuggestions":{"type":"array","minItems":2,"maxItems":3,)"
            R"("uniqueItems":true,"items":{"type":"string","minLength":1,"maxLength":160},)"
            R"("description":"Write followUpSuggestions in the user's language as direct user )"
            R"(prompts, such as 'Explain that idea' or 'Compare alternatives', never the )"
            R"(assistant's voice in any language. Explore subsequent topics; never defer the )"
            R"(current request or ask permission to answer it. No internal identifiers, )"
            R"(parameters, or code."}}})");
}

TEST(CloudAnswerSchema, SuggestionsAreBoundedTrimmedAndDistinct) {
  std::string letters;
  for (int i = 0; i < 160; ++i) letters += "\xC3\xA9";
  const std::pair<std::string, Suggestions> cases[] = {
      {R"({"finalResponse":"x","followUpSuggestions":["a","b","c","d"]})", {"a", "b", "c"}},
      {R"({"followUpSuggestions":[" Explain ","Explain","Compare"]})", {"Explain", "Compare"}},
      {R"({"followUpSuggestions":[")" + std::string(161, 'x') + R"(","two\nlines",7,"ok"]})",
       {"ok"}},
      {R"({"followUpSuggestions":[")" + letters + R"("]})", {letters}},
      {"```json\n{\"followUpSuggestions\":[\"fenced\"]}\n```", {"fenced"}},
      {"plain prose answer", {}},
      {R"({"followUpSuggestions":"not a list"})", {}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_follow_up_suggestions(text), expected) << text;
  }
}

TEST(CloudAnswerSchema, SeparatingRewritesOnlyAnEnvelopeWithSuggestions) {
  const auto [answer, suggestions] = separate_answer_suggestions(
      R"({"followUpSuggestions":["Next"],"finalResponse":"Hi","extra":1})");
  // The last member takes the removed member's place.
  EXPECT_EQ(answer, R"({"extra":1,"finalResponse":"Hi"})");
  EXPECT_EQ(suggestions, Suggestions{"Next"});
  for (std::string_view unchanged : {R"( {"finalResponse" : "Hi"} )", "not json at all"}) {
    EXPECT_EQ(separate_answer_suggestions(unchanged).first, unchanged);
  }
}

TEST(CloudAnswerSchema, AnnotateAddsSuggestionsOnlyToStringAnswers) {
  const Json string_answer = {{"type", "object"},
                              {"required", {"finalResponse", "followUpSuggestions"}},
                              {"properties", {{"finalResponse", {{"type", "string"}}}}}};
  const Json object_answer = {{"properties", {{"finalResponse", {{"type", "object"}}}}}};
  const Json annotated =
      cloud_answer_suggestions_schema({{"oneOf", {string_answer, object_answer}}}, true);
  const Json& first = annotated["oneOf"][0];
  EXPECT_EQ(first["properties"]["followUpSuggestions"],
            cloud_answer_schema()["properties"]["followUpSuggestions"]);
  EXPECT_EQ(first["required"], Json::array({"finalResponse", "followUpSuggestions"}));
  EXPECT_EQ(annotated["oneOf"][1], object_answer);

  Json optional_branch = {{"required", {"finalResponse"}},
                          {"properties", {{"finalResponse", {{"type", "string"}}}}}};
  annotate(optional_branch, false);
  EXPECT_EQ(optional_branch["required"], Json::array({"finalResponse"}));
  EXPECT_TRUE(optional_branch["properties"].contains("followUpSuggestions"));
}

TEST(CloudAnswerSchema, ModelJsonIsReadWholeOrBetweenTheOuterBraces) {
  EXPECT_EQ(parsed_model_json_value("  [1,2] "), Json::array({1, 2}));
  EXPECT_EQ(parsed_model_json_value("Sure: {\"a\":1} done"), (Json{{"a", 1}}));
  EXPECT_EQ(parsed_model_json_value("} then {"), std::nullopt);
  EXPECT_EQ(parsed_model_json_value("{\"a\":1} and {\"b\":2}"), std::nullopt);
}

}  // namespace
}  // namespace vask::turns::answers
