#include "turns/tool_proposals/model_values.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

Json model_json(std::string_view text) { return foundation::read_json(text).value(); }

TEST(TakeFirstValueTest, RemovesTheTakenMemberAndEqualAliasesOnly) {
  struct Case {
    const char* object;
    const char* taken;  // nullptr: nothing
    const char* left;
  };
  const Case cases[] = {
      {R"({"rows":[1],"data":[1]})", "[1]", "{}"},
      {R"({"rows":[1],"data":[2]})", "[1]", R"({"data":[2]})"},
      {R"({"data":[1],"other":true})", "[1]", R"({"other":true})"},
      // The last member moves into the freed place.
      {R"({"rows":1,"a":2,"b":3})", "1", R"({"b":3,"a":2})"},
      {R"({"a":1,"rows":5,"b":2,"data":5.0,"c":3})", "5", R"({"a":1,"c":3,"b":2,"data":5.0})"},
      {R"({"a":1,"data":{"x":1,"y":2},"rows":{"y":2,"x":1}})", R"({"y":2,"x":1})", R"({"a":1})"},
      {R"({"a":1})", nullptr, R"({"a":1})"},
  };
  for (const Case& c : cases) {
    Json object = model_json(c.object);
    const std::optional<Json> taken = take_first_value(object, {"rows", "data"});
    if (c.taken == nullptr) {
      EXPECT_FALSE(taken) << c.object;
    } else {
      ASSERT_TRUE(taken) << c.object;
      EXPECT_EQ(foundation::write_compact_json(*taken), c.taken) << c.object;
    }
    EXPECT_EQ(foundation::write_compact_json(object), c.left) << c.object;
  }
}

TEST(TakeFirstValueTest, LeavesNonObjectsAlone) {
  Json array = model_json(R"([1,2])");
  EXPECT_FALSE(take_first_value(array, {"rows"}));
  EXPECT_EQ(foundation::write_compact_json(array), "[1,2]");
}

TEST(TakeFirstStringTest, TrimsTextsWritesNumbersAndDropsOtherKinds) {
  struct Case {
    const char* object;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {R"({"name":"  Q3\u00a0"})", "Q3"},
      {R"({"name":" \t "})", ""},
      {R"({"name":42})", "42"},
      {R"({"name":2.5})", "2.5"},
      {R"({"name":true})", std::nullopt},
      {R"({"name":null})", std::nullopt},
      {R"({"name":["x"]})", std::nullopt},
      {R"({"title":"t"})", "t"},
  };
  for (const Case& c : cases) {
    Json object = model_json(c.object);
    EXPECT_EQ(take_first_string(object, {"name", "title"}), c.text) << c.object;
    EXPECT_TRUE(object.empty()) << c.object;
  }
}

TEST(ModelTextValuesTest, FlattensEveryKindInOrder) {
  EXPECT_EQ(model_text_values(model_json(R"([" a ",null,[1,true],{"k":"v"}])")),
            (std::vector<std::string>{"a", "1", "true", "v"}));
  EXPECT_EQ(model_text_values(model_json(R"({"x":false,"y":[" ",1.0]})")),
            (std::vector<std::string>{"false", "1.0"}));
  EXPECT_TRUE(model_text_values(model_json("null")).empty());
  EXPECT_TRUE(model_text_values(model_json(R"("   ")")).empty());
}

TEST(ModelTextValuesTest, LooksAtTheFirst256ElementsOfEachLevel) {
  Json array = Json::array();
  for (int i = 0; i < 300; ++i) array.push_back(std::to_string(i));
  const std::vector<std::string> texts = model_text_values(array);
  ASSERT_EQ(texts.size(), 256u);
  EXPECT_EQ(texts.back(), "255");

  Json object = Json::object();
  for (int i = 0; i < 300; ++i) object["k" + std::to_string(i)] = i;
  EXPECT_EQ(model_text_values(object).size(), 256u);
}

TEST(TakeFirstModelTextTest, JoinsTextsWithABlankLine) {
  Json object = model_json(R"({"body":["one",{"x":"two"}],"text":[]})");
  EXPECT_EQ(take_first_model_text(object, {"body"}), "one\n\ntwo");
  for (const char* text : {R"({"body":[]})", R"({"body":null})"}) {
    Json empty = model_json(text);
    EXPECT_EQ(take_first_model_text(empty, {"body"}), std::nullopt) << text;
  }
}

TEST(ModelValueAsMarkdownTest, RendersStringsArraysAndObjectSections) {
  struct Case {
    const char* value;
    std::optional<std::string> markdown;
  };
  const Case cases[] = {
      {R"("  text ")", "text"},
      {R"(" ")", std::nullopt},
      {R"(["a",[1,"b"],null])", "a\n\n1\n\nb"},
      {R"([null,""])", std::nullopt},
      {R"({"Summary":"ok"," ":"x","Empty":[]})", "## Summary\n\nok"},
      {R"({" Plan ":["a","b"],"Risks":{"r":"c"}})", "## Plan\n\na\n\nb\n\n## Risks\n\nc"},
      {"5", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model_value_as_markdown(model_json(c.value)), c.markdown) << c.value;
  }
}

TEST(ModelValueAsMarkdownTest, TakesEveryElementOfTheTopLevel) {
  Json array = Json::array();
  for (int i = 0; i < 300; ++i) array.push_back("x");
  EXPECT_EQ(model_value_as_markdown(array)->size(), 300u + 299u * 2u);
}

}  // namespace
}  // namespace vask::turns::tool_proposals
