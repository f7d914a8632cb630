#include "turns/tool_proposals/argument_schema_validation.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/diagnostic_field_name.hpp"
#include "foundation/json_reader.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

Json parse(std::string_view text) { return *foundation::read_json(text); }

struct SchemaCase {
  const char* schema;
  const char* value;
  const char* path;    // nullptr: accepted
  const char* reason;
};

void expect_cases(std::initializer_list<SchemaCase> cases) {
  for (const SchemaCase& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + " | " + c.value);
    const auto checked = validate_schema_value_at(parse(c.value), parse(c.schema), "$", true);
    if (c.path == nullptr) {
      EXPECT_TRUE(checked);
      continue;
    }
    EXPECT_EQ(checked, std::unexpected(ToolProposalError::invalid_arguments_at(c.path, c.reason)));
    EXPECT_EQ(validate_schema_value_at(parse(c.value), parse(c.schema), "$", false),
              std::unexpected(ToolProposalError::invalid_arguments()));
  }
}

TEST(ArgumentSchemaValidationTest, ObjectKeywords) {
  const char* closed =
      R"({"type":"object","additionalProperties":false,"properties":{"a":{"type":"string"}}})";
  expect_cases({
      {closed, R"({"a":"x","b":1})", "$.b", "unknown_field"},
      {closed, R"({"a":1})", "$.a", "string_required"},
      {closed, R"({"a":"x"})", nullptr, nullptr},
      {R"({"required":["a"]})", "5", "$", "object_required"},
      {R"({"required":["a"]})", "{}", "$.a", "required_field_missing"},
      {R"({"type":"string","properties":{}})", "\"x\"", "$", "object_required"},
      {R"({"properties":{"a":{"type":"integer"}}})", R"({"b":"x","a":"y"})", "$.a",
       "integer_required"},
      {R"({"additionalProperties":{"type":"string"}})", R"({"z":1})", nullptr, nullptr},
      {R"({"type":["object","null"],"required":["a"]})", "null", nullptr, nullptr},
      {R"({"type":["object","null"],"required":["a"]})", "{}", "$.a", "required_field_missing"},
  });
}

TEST(ArgumentSchemaValidationTest, TypesAndBounds) {
  expect_cases({
      {R"({"type":"integer","minimum":1,"maximum":3})", "1", nullptr, nullptr},
      {R"({"type":"integer","minimum":1,"maximum":3})", "3", nullptr, nullptr},
      {R"({"type":"integer","minimum":1,"maximum":3})", "0", "$", "integer_out_of_bounds"},
      {R"({"type":"integer","minimum":1,"maximum":3})", "4", "$", "integer_out_of_bounds"},
      {R"({"type":"integer","minimum":1,"maximum":3})", "2.0", "$", "integer_required"},
      {R"({"type":"integer","minimum":1,"maximum":3})", "\"2\"", "$", "integer_required"},
      {R"({"type":"integer"})", "9223372036854775808", "$", "integer_required"},
      {R"({"type":"integer","minimum":1.5})", "0", nullptr, nullptr},
      {R"({"type":"integer","maximum":18446744073709551615})", "9223372036854775807", nullptr,
       nullptr},
      {R"({"type":"string","maxLength":3})", "\"\u00e9\u00e9\u00e9\"", nullptr, nullptr},
      {R"({"type":"string","maxLength":3})", "\"abcd\"", "$", "string_length_out_of_bounds"},
      {R"({"type":"string","minLength":1})", "\"\"", "$", "string_length_out_of_bounds"},
      {R"({"type":"null"})", "0", "$", "null_required"},
      {R"({"type":"boolean"})", "null", "$", "boolean_required"},
      {R"({"type":"array","minItems":1})", "[]", "$", "array_length_out_of_bounds"},
      {R"({"type":"array"})", "{}", "$", "array_required"},
      {R"({"type":"array","uniqueItems":true})", "[1,1]", "$", "array_items_not_unique"},
      {R"({"type":"array","uniqueItems":true})", "[1,1.0]", nullptr, nullptr},
      {R"({"type":"array","uniqueItems":true})", R"([{"a":1,"b":2},{"b":2,"a":1}])", "$",
       "array_items_not_unique"},
      {R"({"type":"array","items":false})", "[1,2]", nullptr, nullptr},
      {R"({"type":"number"})", "\"1\"", "$", "number_required"},
      {R"({"type":"number","minimum":0.5,"maximum":2})", "2.5", "$", "number_out_of_bounds"},
      {R"({"type":["number","null"],"exclusiveMinimum":0,"maximum":100})", "0", "$",
       "number_out_of_bounds"},
      {R"({"type":["number","null"],"exclusiveMinimum":0,"maximum":100})", "null", nullptr,
       nullptr},
      {R"({"type":["number","null"],"exclusiveMinimum":0,"maximum":100})", "0.5", nullptr,
       nullptr},
      {R"({"type":["number","null"]})", "\"x\"", "$", "number_required"},
      // Integers meet floating bounds by their exact values.
      {R"({"type":"number","maximum":9007199254740992.0})", "9007199254740993", "$",
       "number_out_of_bounds"},
      {R"({"type":"integer","exclusiveMaximum":9007199254740992.0})", "9007199254740993", "$",
       "integer_out_of_bounds"},
      {R"({"type":"mystery"})", "1", nullptr, nullptr},
  });
}

TEST(ArgumentSchemaValidationTest, PatternsAfterLengthWithTheSharedMatcher) {
  const char* row_id = R"({"type":"string","maxLength":64,"pattern":"^[A-Za-z][A-Za-z0-9_]*$"})";
  expect_cases({
      {row_id, "\"row_1\"", nullptr, nullptr},
      {row_id, "\"1row\"", "$", "string_pattern_mismatch"},
      {row_id, "\"row\\n\"", "$", "string_pattern_mismatch"},  // "$" only at the very end
      {row_id, ("\"" + std::string(65, 'a') + "\"").c_str(), "$", "string_length_out_of_bounds"},
      {R"({"type":"string","pattern":"(a"})", "\"a\"", "$", "string_pattern_mismatch"},
  });
  const std::string subject = "\"" + std::string(30, 'a') + "b\"";
  expect_cases({{R"({"type":"string","pattern":"^(a|a)*$"})", subject.c_str(), "$",
                 "string_pattern_limit"}});
}

// A branch whose pattern check ran out is not a failing branch: the whole validation is refused.
TEST(ArgumentSchemaValidationTest, PatternLimitEndsTheWholeValidation) {
  const std::string subject = "\"" + std::string(30, 'a') + "!x\"";
  const std::string items = "[\"b\"," + subject + "]";
  const char* limit = "string_pattern_limit";
  expect_cases({
      {R"({"not":{"type":"string","pattern":"(a+)+$|x"}})", subject.c_str(), "$", limit},
      {R"({"anyOf":[{"type":"string","pattern":"(a+)+$"},{"type":"string"}]})", subject.c_str(),
       "$", limit},
      {R"({"oneOf":[{"type":"string","pattern":"(a+)+$"},{"type":"string"}]})", subject.c_str(),
       "$", limit},
      {R"({"if":{"type":"string","pattern":"(a+)+$"},"then":{},"else":{}})", subject.c_str(), "$",
       limit},
      {R"({"type":"array","items":{"not":{"type":"string","pattern":"(a+)+$"}}})", items.c_str(),
       "$[1]", limit},
  });
}

// Each subject stays under one match's limit (about 160,000 steps), but not 200 of them together.
TEST(ArgumentSchemaValidationTest, PatternMatchesOfOneValidationShareOneBudget) {
  const Json schema =
      parse(R"({"type":"array","items":{"not":{"type":"string","pattern":"(a+)+$"}}})");
  const Json subject = std::string(16, 'a') + "!";
  EXPECT_TRUE(validate_schema_value_at(Json::array({subject}), schema, "$", true));
  const auto many =
      validate_schema_value_at(Json(std::vector<Json>(200, subject)), schema, "$", true);
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().detail, "string_pattern_limit");
}

TEST(ArgumentSchemaValidationTest, Combinations) {
  expect_cases({
      {R"({"enum":[]})", "1", "$", "value_not_allowed"},
      {R"({"const":1})", "1.0", "$", "value_not_allowed"},
      {R"({"oneOf":[{},{}]})", "1", "$", "exclusive_schema_mismatch"},
      {R"({"anyOf":[]})", "1", "$", "no_allowed_schema_matched"},
      {R"({"not":{}})", "1", "$", "forbidden_schema_matched"},
      {R"({"allOf":[{},{"type":"string"}]})", "1", "$", "string_required"},
      {R"({"type":["string","null"]})", "null", nullptr, nullptr},
      {R"({"if":{"properties":{"k":{"const":"a"}},"required":["k"]},
           "then":{"required":["x"]},"else":{"required":["y"]}})",
       R"({"k":"a"})", "$.x", "required_field_missing"},
      {R"({"if":{"properties":{"k":{"const":"a"}},"required":["k"]},
           "then":{"required":["x"]},"else":{"required":["y"]}})",
       R"({"k":"b"})", "$.y", "required_field_missing"},
      {"false", "1", nullptr, nullptr},
  });
}

TEST(ArgumentSchemaValidationTest, PathsNeverEchoUnusualNames) {
  EXPECT_EQ(child_schema_path("$", "sheet-1"), "$.sheet-1");
  EXPECT_EQ(child_schema_path("$", "sheet_1"), "$.sheet_1");
  EXPECT_EQ(child_schema_path("$", ""), "$.");
  EXPECT_EQ(child_schema_path("$", "a b"), "$." + foundation::privacy_safe_diagnostic_field_name("a b"));
  EXPECT_EQ(child_schema_path("$", std::string(65, 'n')).size(), std::string("$.").size() + 29);

  const Json schema = parse(
      R"({"properties":{"sheets":{"type":"array","items":{"properties":{"rows":{"type":"array",
          "items":{"type":"array"}}}}}}})");
  EXPECT_EQ(validate_schema_value_at(parse(R"({"sheets":[{"rows":[[],[],5]}]})"), schema, "$",
                                     true),
            std::unexpected(ToolProposalError::invalid_arguments_at("$.sheets[0].rows[2]",
                                                                    "array_required")));
}

TEST(ArgumentSchemaValidationTest, DetailOnlyForSourceBackedDocumentSchemas) {
  const Json plain = parse(R"({"type":"object","required":["a"]})");
  const Json source_backed =
      parse(R"({"type":"object","required":["a"],"properties":{"sourceBackedDocument":{}}})");
  EXPECT_EQ(validate_object_schema(parse("{}"), plain),
            std::unexpected(ToolProposalError::invalid_arguments()));
  EXPECT_EQ(validate_object_schema(parse("{}"), source_backed),
            std::unexpected(ToolProposalError::invalid_arguments_at("$.a",
                                                                    "required_field_missing")));
}

}  // namespace
}  // namespace vask::turns::tool_proposals
