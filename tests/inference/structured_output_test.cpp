#include "inference/structured_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "inference/internal/stream_decoder.hpp"

namespace vask::inference::worker {
namespace {

TEST(GrammarProjection, RemovesLargeBoundsAndRecordsThem) {
  const std::string schema =
      R"({"type":"object","properties":{"notes":{"type":"string","maxLength":4000},)"
      R"("tags":{"type":"array","uniqueItems":true,"maxItems":8,"items":{"type":"string"}},)"
      R"("a/b~c":{"maxLength":1999,"maxItems":2000.0,"maxProperties":-5}}})";
  auto projection = project_json_schema_for_local_grammar(schema);
  ASSERT_TRUE(projection.has_value());
  EXPECT_EQ(projection->projected_schema,
            R"({"type":"object","properties":{"notes":{"type":"string"},)"
            R"("tags":{"type":"array","items":{"type":"string"},"maxItems":8},)"
            R"("a/b~c":{"maxLength":1999,"maxItems":2000.0,"maxProperties":-5}}})");
  const std::string relaxations =
      R"([{"schemaPath":"$/properties/notes","keyword":"maxLength","originalBound":4000,)"
      R"("disposition":"removed_from_grammar_projection_authoritative_validation_retained"},)"
      R"({"schemaPath":"$/properties/tags","keyword":"uniqueItems","originalBoolean":true,)"
      R"("disposition":"removed_from_grammar_projection_authoritative_validation_retained"}])";
  EXPECT_EQ(projection->stripped_constraint_digest, foundation::sha256_hex(relaxations));
  EXPECT_EQ(projection->stripped_constraint_count, 2U);
  EXPECT_EQ(projection->authoritative_schema_sha256, foundation::sha256_hex(schema));
  EXPECT_EQ(projection->grammar_projection_sha256,
            foundation::sha256_hex(projection->projected_schema));
  const auto diagnostics = projection->diagnostics();
  EXPECT_EQ(diagnostics.stripped_constraints, projection->stripped_constraints);
}

TEST(GrammarProjection, EscapesPathsKeepsSixtyFourAndRefusesNonObjects) {
  std::string many = R"({"properties":{)";
  for (int i = 0; i < 70; ++i) {
    many += (i ? "," : "") + std::string("\"p") + std::to_string(100 + i) +
            R"(":{"maxLength":5000})";
  }
  many += "}}";
  auto projection = project_json_schema_for_local_grammar(many);
  ASSERT_TRUE(projection.has_value());
  EXPECT_EQ(projection->stripped_constraint_count, 70U);
  EXPECT_EQ(projection->stripped_constraints.size(), 64U);

  auto escaped = project_json_schema_for_local_grammar(R"({"properties":{"a/b~":{"uniqueItems":false}}})");
  ASSERT_TRUE(escaped.has_value());
  EXPECT_EQ(escaped->stripped_constraints.at(0).schema_path, "$/properties/a~1b~0");
  EXPECT_EQ(escaped->stripped_constraints.at(0).original_boolean, false);

  auto untouched = project_json_schema_for_local_grammar(R"({ "b" : 1, "a" : {"uniqueItems":"yes"} })");
  ASSERT_TRUE(untouched.has_value());
  EXPECT_EQ(untouched->projected_schema, R"({"b":1,"a":{"uniqueItems":"yes"}})");
  EXPECT_EQ(untouched->stripped_constraint_digest, foundation::sha256_hex("[]"));

  for (const char* bad : {"[1]", "\"s\"", "{"}) {
    auto refused = project_json_schema_for_local_grammar(bad);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refused.error().code(), "local_completion_schema_conversion_failed");
    EXPECT_TRUE(refused.error().message().ends_with("stage=schema_projection")) << bad;
  }
}

TEST(GrammarCompatibility, BoundOf2000IsIncompatible) {
  EXPECT_EQ(analyze_grammar_compatibility(R"({"maxItems":1999})"), 1999U);
  auto refused = analyze_grammar_compatibility(R"({"items":{"maxLength":2000}})");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), "local_completion_structured_output_incompatible");
  EXPECT_NE(refused.error().message().find(" grammar_bytes=0 largest_bounded_repetition=2000 "),
            std::string::npos);
}

TEST(UnfinishedValuePath, NamesTheFirstOpenValue) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"title":"unfinished)", "$.title"},
      {R"({"items":[{},{"na)", "$.items[1]"},
      {R"({"bad key":12)", "$.[property]"},
      {R"([1,2)", "$[2]"},
      {R"({"a":{"b":5)", "$.a.b"},
      {R"({"a":)", "$.a"},
      {R"({"a":"x\"y)", "$.a"},
      {"", "$"},
      {R"({"done":true})", "$"},
      {R"({"list":["a",)", "$.list[1]"},
  };
  for (const auto& [output, path] : cases) {
    EXPECT_EQ(unfinished_json_value_path(output), path) << output;
  }
}

TEST(ContractComponent, FollowsJsonPointers) {
  const std::string contract = R"({"originalUserRequest":"hi \"you\"","n":{"x":[1,null]}})";
  EXPECT_EQ(serialized_contract_component(contract, "/originalUserRequest"), R"("hi \"you\"")");
  EXPECT_EQ(serialized_contract_component(contract, "/n/x"), "[1,null]");
  EXPECT_EQ(serialized_contract_component(contract, "/n/x/1"), "null");
  EXPECT_EQ(serialized_contract_component(contract, "/missing"), std::nullopt);
  EXPECT_EQ(serialized_contract_component(std::string_view("not json"), "/a"), std::nullopt);
  EXPECT_EQ(serialized_contract_component(std::nullopt, "/a"), std::nullopt);
}

TEST(CompletionStreamDecoder, ReleasesOnlyTheVisibleAnswer) {
  struct Case {
    std::string name;
    std::vector<std::string> pieces;
    std::string emitted;
  };
  const std::vector<Case> cases = {
      {"plain", {"Hel", "lo"}, "Hello"},
      {"hidden then final",
       {"<|chan", "nel>thought<chan", "nel|>secret reasoning", "<|channel> Final <channel|>", "Answer"},
       "Answer"},
      {"end marker closes", {"Done.<end_", "of_turn>more text"}, "Done."},
      {"only hidden", {"<|channel>thought<channel|>nothing visible"}, ""},
      {"partial opener held at the end", {"Text <|chan"}, "Text "},
      {"user turn closes", {"Hi<|turn>user\nagain"}, "Hi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string streamed;
    int calls = 0;
    CompletionStreamDecoder decoder([&](std::string_view chunk) {
      streamed += chunk;
      ++calls;
    });
    for (const std::string& piece : c.pieces) decoder.push(piece);
    decoder.finish();
    EXPECT_EQ(decoder.emitted(), c.emitted);
    EXPECT_EQ(streamed, c.emitted);
  }
  int calls = 0;
  CompletionStreamDecoder decoder([&](std::string_view) { ++calls; });
  decoder.emit_prefix(0);
  EXPECT_EQ(calls, 0);
}

TEST(Utf8StreamDecoder, HoldsSplitCharactersAndReplacesMalformedBytes) {
  Utf8StreamDecoder decoder;
  EXPECT_EQ(decoder.feed("a\xE2\x82"), "a");
  EXPECT_EQ(decoder.feed("\xAC!"), "\xE2\x82\xAC!");
  EXPECT_EQ(decoder.feed("\xFF" "b"), "\xEF\xBF\xBD" "b");
  EXPECT_EQ(decoder.feed("\xC3" "c"), "\xEF\xBF\xBD" "c");
}

}  // namespace
}  // namespace vask::inference::worker
