#include "workflow/schema/argument_schema_validation.hpp"

#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "foundation/json_writer.hpp"

namespace vask::workflow::schema {
namespace {

using foundation::Json;
using Kind = SchemaValidationErrorKind;

struct Case {
  const char* name;
  const char* schema;
  const char* value;
  const char* message;  // empty: the value passes
};

TEST(ArgumentSchemaValidationTest, JudgesEachKeywordAsItsTableSays) {
  const Case cases[] = {
      {"empty schema", "{}", R"({"any":[1,"x"]})", ""},
      {"schema true", "true", "1", "workflow schema is unsupported at $"},
      {"integer 3", R"({"type":"integer"})", "3", ""},
      {"integer -3", R"({"type":"integer"})", "-3", ""},
      {"integer 3.0", R"({"type":"integer"})", "3.0", "workflow argument has the wrong type at $"},
      {"integer above i64", R"({"type":"integer"})", "9223372036854775808",
       "workflow argument has the wrong type at $"},
      {"three two-byte characters", R"({"type":"string","maxLength":3})", "\"\xC3\xA9\xC3\xA9\xC3\xA9\"", ""},
      {"four characters", R"({"type":"string","maxLength":3})", R"("abcd")",
       "workflow argument violates a schema constraint at $"},
      {"closed object", R"({"type":"object","properties":{"a":{}},"additionalProperties":false})",
       R"({"a":1,"b":2})", "workflow argument contains an unsupported field at $.b"},
      {"open object", R"({"type":"object","properties":{"a":{}}})", R"({"a":1,"b":2})", ""},
      {"additional schema not applied",
       R"({"type":"object","properties":{"a":{}},"additionalProperties":{"type":"string"}})",
       R"({"a":1,"b":2})", ""},
      {"first unlisted member in value order",
       R"({"type":"object","additionalProperties":false})", R"({"b":1,"a":2})",
       "workflow argument contains an unsupported field at $.b"},
      {"required missing", R"({"required":["a"]})", "{}",
       "workflow argument is missing required field $.a"},
      {"required null present", R"({"required":["a"]})", R"({"a":null})", ""},
      {"required on a string", R"({"required":["a"]})", R"("s")", ""},
      {"const before type", R"({"const":5,"type":"string"})", "5", ""},
      {"const 1 is not 1.0", R"({"const":1})", "1.0",
       "workflow argument violates a schema constraint at $"},
      {"items wrong type", R"({"type":"array","items":{"type":"number"}})", R"([1,"x"])",
       "workflow argument has the wrong type at $[1]"},
      {"oneOf two pass", R"({"oneOf":[{"type":"number"},{"type":"integer"}]})", "2",
       "workflow argument violates a schema constraint at $"},
      {"oneOf one passes", R"({"oneOf":[{"type":"number"},{"type":"integer"}]})", "2.5", ""},
      {"empty anyOf", R"({"anyOf":[]})", "null",
       "workflow argument violates a schema constraint at $"},
      {"empty allOf", R"({"allOf":[]})", "null", ""},
      {"unknown type", R"({"type":"date"})", R"("2024")", "workflow argument has the wrong type at $"},
      {"minimum edge", R"({"type":"number","minimum":0,"maximum":1})", "0", ""},
      {"maximum edge", R"({"type":"number","minimum":0,"maximum":1})", "1", ""},
      {"above maximum", R"({"type":"number","minimum":0,"maximum":1})", "1.5",
       "workflow argument violates a schema constraint at $"},
      {"below minimum", R"({"type":"number","minimum":0,"maximum":1})", "-0.5",
       "workflow argument violates a schema constraint at $"},
      {"integer above integer bound exactly", R"({"type":"integer","maximum":9007199254740992})",
       "9007199254740993", "workflow argument violates a schema constraint at $"},
      {"number integer above integer bound exactly", R"({"type":"number","maximum":9007199254740992})",
       "9007199254740993", "workflow argument violates a schema constraint at $"},
      {"minLength wins over minItems", R"({"type":"array","minLength":2,"minItems":0})", "[1]",
       "workflow argument violates a schema constraint at $"},
      {"minLength 1.0 sets no bound", R"({"type":"array","minLength":1.0,"minItems":5})", "[]", ""},
      {"non-object items", R"({"type":"array","items":true})", "[1]",
       "workflow schema is unsupported at $[0]"},
      {"non-object items, empty array", R"({"type":"array","items":true})", "[]", ""},
      {"key written verbatim", R"({"type":"object","properties":{"a.b[0]":{"type":"string"}}})",
       R"({"a.b[0]":1})", "workflow argument has the wrong type at $.a.b[0]"},
      {"enum not an array ignored", R"({"enum":5})", "7", ""},
      {"enum", R"({"enum":["a",{"k":[1]}]})", R"({"k":[1]})", ""},
  };
  for (const Case& c : cases) {
    const SchemaValidation result =
        validate_schema_bound_arguments(Json::parse(c.schema), Json::parse(c.value));
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(result) << c.name << ": " << result.error().message();
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().message(), c.message) << c.name;
    }
  }
}

// A chain of `levels` nested "properties" schemas under the key "p", and a value that reaches
// the deepest one.
std::pair<Json, Json> nested_properties(std::size_t levels) {
  Json schema = {{"type", "string"}};
  Json value = "leaf";
  for (std::size_t i = 0; i < levels; ++i) {
    schema = Json{{"type", "object"}, {"properties", {{"p", schema}}}};
    value = Json{{"p", value}};
  }
  return {schema, value};
}

TEST(ArgumentSchemaValidationTest, EntersSixteenLevelsAndRefusesTheSeventeenth) {
  const auto [deep_enough_schema, deep_enough_value] = nested_properties(16);
  EXPECT_TRUE(validate_schema_bound_arguments(deep_enough_schema, deep_enough_value));
  const auto [schema, value] = nested_properties(17);
  const SchemaValidation result = validate_schema_bound_arguments(schema, value);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (SchemaValidationError{Kind::UnsupportedSchema,
                                                   "$.p.p.p.p.p.p.p.p.p.p.p.p.p.p.p.p.p"}));
  // Inside a combinator, the branch that reaches depth 17 only fails as a branch.
  const Json combinator = {{"anyOf", Json::array({schema, Json::object()})}};
  EXPECT_TRUE(validate_schema_bound_arguments(combinator, value));
}

TEST(ArgumentSchemaValidationTest, BoundsTheArgumentsTextAtOneMebibyte) {
  // {"a":"…"} is 8 bytes of framing around the string's content.
  const Json exact = {{"a", std::string(kMaxArgumentBytes - 8, 'x')}};
  ASSERT_EQ(foundation::write_compact_json(exact).size(), kMaxArgumentBytes);
  EXPECT_TRUE(validate_schema_bound_arguments(Json::object(), exact));
  const Json over = {{"a", std::string(kMaxArgumentBytes - 7, 'x')}};
  const SchemaValidation result = validate_schema_bound_arguments(Json::object(), over);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "workflow arguments exceed the bounded contract");
}

// Random schemas over the subset's keywords, with values of every kind, some of them malformed.
class RandomJson {
 public:
  explicit RandomJson(std::uint32_t seed) : engine_(seed) {}

  Json value(int depth) {
    switch (pick(depth > 0 ? 7 : 5)) {
      case 0: return nullptr;
      case 1: return pick(2) == 0;
      case 2: return static_cast<std::int64_t>(engine_()) - (1LL << 31);
      case 3: return std::uniform_real_distribution<double>(-10, 10)(engine_);
      case 4: return std::string(pick(4), "ab.[]"[pick(5)]);
      case 5: {
        Json array = Json::array();
        for (int i = pick(3); i > 0; --i) array.push_back(value(depth - 1));
        return array;
      }
      default: {
        Json object = Json::object();
        for (int i = pick(3); i > 0; --i) object[std::string(1, "abc"[pick(3)])] = value(depth - 1);
        return object;
      }
    }
  }

  Json schema(int depth) {
    if (pick(8) == 0) return value(1);  // not a schema at all
    static const char* const kTypes[] = {"null", "boolean", "object", "array",
                                         "string", "number", "integer", "date"};
    static const char* const kKeywords[] = {"anyOf", "oneOf", "allOf", "required", "const",
                                            "enum", "properties", "additionalProperties",
                                            "items", "minLength", "maxItems", "minimum",
                                            "maximum"};
    Json schema = Json::object();
    if (pick(4) != 0) schema["type"] = kTypes[pick(8)];
    for (int i = pick(4); i > 0; --i) {
      const std::string keyword = kKeywords[pick(13)];
      if (depth > 0 && (keyword == "anyOf" || keyword == "oneOf" || keyword == "allOf")) {
        Json branches = Json::array();
        for (int b = pick(3); b > 0; --b) branches.push_back(schema_or_value(depth - 1));
        schema[keyword] = branches;
      } else if (depth > 0 && keyword == "properties") {
        schema[keyword] = {{"a", schema_or_value(depth - 1)}, {"b", schema_or_value(depth - 1)}};
      } else if (depth > 0 && keyword == "items") {
        schema[keyword] = schema_or_value(depth - 1);
      } else {
        schema[keyword] = value(1);
      }
    }
    return schema;
  }

 private:
  Json schema_or_value(int depth) { return pick(10) == 0 ? value(1) : schema(depth); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }

  std::mt19937 engine_;
};

TEST(ArgumentSchemaValidationTest, RandomSchemasAndValuesNeverThrowOrPassDepthSixteen) {
  RandomJson random(20261217);
  for (int round = 0; round < 5000; ++round) {
    const Json schema = random.schema(4);
    const Json value = random.value(4);
    EXPECT_NO_THROW({
      const SchemaValidation result = validate_schema_bound_arguments(schema, value);
      if (!result) {
        EXPECT_FALSE(result.error().message().empty());
      }
    }) << schema.dump() << " / " << value.dump();
  }
  // Twenty nested levels of every combinator never pass: the walk stops at depth 17.
  Json deep = Json::object();
  for (int level = 0; level < 20; ++level) deep = {{"allOf", Json::array({deep})}};
  EXPECT_TRUE(validate_schema_bound_arguments(Json{{"allOf", Json::array({Json::object()})}}, 1));
  EXPECT_FALSE(validate_schema_bound_arguments(deep, 1));
}

}  // namespace
}  // namespace vask::workflow::schema
