#include "remote_connectors/schema/value_validation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "remote_connectors/schema/pattern_matcher.hpp"
#include "schema_fixtures.hpp"

namespace vask::remote_connectors::schema {
namespace {

using foundation::Json;
using test::json;
using test::outcome;

// Letters before "!" that make "(a+)+$" take between 100,000 steps and one match's limit.
constexpr std::size_t kCostlySubjectLetters = 16;

std::string mismatch(const std::string& path_and_message) {
  return "remote_arguments_schema_mismatch: " + path_and_message;
}

// Schemas the program itself hands to the validator.
constexpr const char* kColumnName = R"({"type":"string","pattern":"^[^|\\r\\n]+$"})";
constexpr const char* kDocxName = R"({"type":"string","pattern":"^[^/\\\\]+\\.docx$"})";
constexpr const char* kNeverMatches = R"({"not":{}})";
constexpr const char* kFileNeedsPath =
    R"({"if":{"properties":{"kind":{"const":"file"}},"required":["kind"]},)"
    R"("then":{"required":["path"]},"else":{"required":["url"]}})";
constexpr const char* kPositive = R"({"type":"number","exclusiveMinimum":0})";
constexpr const char* kTags =
    R"({"type":"object","properties":{"tags":{"type":"array","items":{"type":"string"}},)"
    R"("title":{"type":"string","minLength":1}},)"
    R"("required":["title"],"additionalProperties":false})";

TEST(ValueValidationTest, Table) {
  struct Case {
    std::string schema;
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {kColumnName, R"("Revenue")", "ok"},
      {kColumnName, R"("a|b")", mismatch("$: string does not match pattern")},
      {kColumnName, R"("a\n")", mismatch("$: string does not match pattern")},
      {kDocxName, R"("board report.docx")", "ok"},
      {kDocxName, R"("a/b.docx")", mismatch("$: string does not match pattern")},
      {kDocxName, R"("a\\b.docx")", mismatch("$: string does not match pattern")},
      {kDocxName, R"(".docx")", mismatch("$: string does not match pattern")},
      {R"({"pattern":"b"})", R"("abc")", "ok"},  // unanchored
      {R"({"pattern":"^b"})", "5", "ok"},        // strings only
      {kNeverMatches, "null", mismatch("$: value matches a not schema")},
      {kNeverMatches, R"({"a":[1]})", mismatch("$: value matches a not schema")},
      {R"({"not":{"type":"string"}})", "1", "ok"},
      {kFileNeedsPath, R"({"kind":"file","path":"/x"})", "ok"},
      {kFileNeedsPath, R"({"kind":"file"})", mismatch("$: required property 'path' is missing")},
      {kFileNeedsPath, R"({"kind":"web","url":"u"})", "ok"},
      {kFileNeedsPath, R"({"kind":"web"})", mismatch("$: required property 'url' is missing")},
      {R"({"if":{"type":"string"},"then":{"minLength":2}})", "7", "ok"},
      {kPositive, "0.5", "ok"},
      {kPositive, "0", mismatch("$: number is not above exclusiveMinimum")},
      {kPositive, "0.0", mismatch("$: number is not above exclusiveMinimum")},
      {kPositive, "-3", mismatch("$: number is not above exclusiveMinimum")},
      {R"({"exclusiveMaximum":10})", "10", mismatch("$: number is not below exclusiveMaximum")},
      {R"({"exclusiveMaximum":10})", "9.99", "ok"},
      {R"({"minimum":0,"exclusiveMinimum":true})", "0", "ok"},  // the boolean form is ignored
      {R"({"type":"integer"})", "3", "ok"},
      {R"({"type":"integer"})", "3.0", mismatch("$: value has the wrong JSON type")},
      {R"({"type":"number","minimum":0.5})", "0.4", mismatch("$: number is below minimum")},
      {R"({"type":"integer","maximum":9007199254740992})", "9007199254740992", "ok"},
      {R"({"type":"integer","maximum":9007199254740992})", "9007199254740993",
       mismatch("$: number exceeds maximum")},
      {R"({"minimum":9007199254740993})", "9007199254740992",
       mismatch("$: number is below minimum")},
      {R"({"maximum":-1})", "18446744073709551615", mismatch("$: number exceeds maximum")},
      {R"({"minimum":-1})", "18446744073709551615", "ok"},
      {R"({"maximum":"3"})", "4", "ok"},
      {R"({"maxLength":3})", R"("😀😀😀")", "ok"},
      {R"({"maxLength":3})", R"("😀😀😀😀")", mismatch("$: value exceeds maxLength")},
      {R"({"minLength":2})", R"("é")", mismatch("$: value is below minLength")},
      {R"({"oneOf":[{"type":"string"},{"maxLength":5}]})", R"("abc")",
       mismatch("$: value does not match exactly one oneOf branch")},
      {R"({"oneOf":[{"type":"string"},{"maxLength":5}]})", "5", "ok"},
      {R"({"oneOf":[{"type":"string"},{"type":"null"}]})", "5",
       mismatch("$: value does not match exactly one oneOf branch")},
      {R"({"anyOf":[{"type":"string"},{"type":"null"}]})", "5",
       mismatch("$: value matches no anyOf branch")},
      {R"({"allOf":[{},{"properties":{"a":{"type":"string"}}}]})", R"({"a":1})",
       mismatch("$/a: value has the wrong JSON type")},
      {R"({"type":["string","null"]})", "null", "ok"},
      {R"({"type":["string","null"]})", R"("x")", "ok"},
      {R"({"type":["string","null"]})", "false", mismatch("$: value has the wrong JSON type")},
      {R"({"enum":[]})", "1", mismatch("$: value is not in the allowed enum")},
      {R"({"enum":[1,"a"]})", "1.0", mismatch("$: value is not in the allowed enum")},
      {R"({"enum":"a"})", "1", "ok"},
      {R"({"const":{"a":[1],"b":null}})", R"({"b":null,"a":[1]})", "ok"},
      {R"({"const":{"a":[1]}})", R"({"a":[1.0]})", mismatch("$: value does not match const")},
      {R"({"uniqueItems":true})", "[1,1.0]", "ok"},
      {R"({"uniqueItems":true})", "[1,2,1]", mismatch("$: array items must be unique")},
      {R"({"uniqueItems":true})", "[0.0,-0.0]", mismatch("$: array items must be unique")},
      {R"({"uniqueItems":true})", R"([{"a":1,"b":2},{"b":2,"a":1}])",
       mismatch("$: array items must be unique")},
      {R"({"uniqueItems":1})", "[1,1]", "ok"},
      {R"({"minItems":-1,"maxItems":1.5})", "[1,2]", "ok"},
      {R"({"minItems":"2"})", "[]", "ok"},
      {R"({"minItems":2})", "[1]", mismatch("$: value is below minItems")},
      {R"({"maxProperties":1})", R"({"a":1,"b":2})", mismatch("$: value exceeds maxProperties")},
      {kTags, R"({"title":"Q3","tags":["a","b"]})", "ok"},
      {kTags, R"({"title":"Q3","tags":["a","b",3]})",
       mismatch("$/tags/2: value has the wrong JSON type")},
      {kTags, R"({"title":""})", mismatch("$/title: value is below minLength")},
      {kTags, R"({"tags":[]})", mismatch("$: required property 'title' is missing")},
      {kTags, R"({"title":"Q3","name":"x"})",
       mismatch("$/name: additional property is not allowed")},
      {R"({"properties":{"a":{"type":"string"}}})", R"({"b":1})", "ok"},
      {R"({"additionalProperties":{"type":"string"}})", R"({"sheet-1":"x","sheet_1":2})",
       mismatch("$/sheet_1: value has the wrong JSON type")},
      // Member names of the value that are long or unusual appear only in an opaque form.
      {R"({"additionalProperties":{"type":"string"}})", R"({"my key":1})",
       mismatch("$/opaque_field_a0e12d601e10154f: value has the wrong JSON type")},
      {R"({"additionalProperties":{"type":"string"}})", R"({"":1})",
       mismatch("$/: value has the wrong JSON type")},
      // Integers meet floating bounds by their exact values.
      {R"({"maximum":9007199254740992.0})", "9007199254740993",
       mismatch("$: number exceeds maximum")},
      {R"({"exclusiveMinimum":9007199254740992.0})", "9007199254740993", "ok"},
      {R"({"exclusiveMaximum":9007199254740993})", "9007199254740992.0", "ok"},
      {R"({"minimum":-0.5})", "-1", mismatch("$: number is below minimum")},
      {R"({"maximum":1e300})", "18446744073709551615", "ok"},
      {R"({"minimum":-1e300})", "-9223372036854775808", "ok"},
      // A malformed schema is refused before any value is looked at.
      {R"({"type":"float"})", "1", "remote_schema_invalid: schema type is unsupported"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(validate_value_against_schema(json(c.value), json(c.schema))), c.expected)
        << c.schema << " with " << c.value;
  }
}

TEST(ValueValidationTest, RequiredNamesAreFoundInLargeObjects) {
  Json value = Json::object();
  for (int i = 0; i < 100; ++i) value["m" + std::to_string(i)] = i;
  const Json schema = json(R"({"required":["m0","m99","m57"]})");
  EXPECT_EQ(outcome(validate_value_against_schema(value, schema)), "ok");
  value.erase("m57");
  EXPECT_EQ(outcome(validate_value_against_schema(value, schema)),
            mismatch("$: required property 'm57' is missing"));
}

TEST(ValueValidationTest, RequiredNameIsEscapedAndCutInTheDiagnostic) {
  const std::string name = "line\nbreak" + std::string(50, 'x');
  Json schema = Json::object();
  schema["required"] = Json::array({name});
  EXPECT_EQ(outcome(validate_value_against_schema(Json::object(), schema)),
            mismatch("$: required property 'line\\nbreak" + std::string(38, 'x') +
                     "'... (60 bytes) is missing"));
}

// A match that runs out of its limit refuses the whole check wherever it stands: a branch whose
// result is unknown must not count as failing.
TEST(ValueValidationTest, PatternLimitRefusesTheWholeCheckFromInsideBranches) {
  const Json subject = std::string(30, 'a') + "!x";
  const std::string refused = mismatch("$: string pattern check exceeded its limit");
  const struct {
    const char* schema;
    Json value;
    std::string expected;
  } cases[] = {
      {R"({"not":{"pattern":"(a+)+$|x"}})", subject, refused},
      {R"({"anyOf":[{"pattern":"(a+)+$"},{"type":"string"}]})", subject, refused},
      {R"({"oneOf":[{"pattern":"(a+)+$"},{"type":"string"}]})", subject, refused},
      {R"({"if":{"pattern":"(a+)+$"},"then":{},"else":{}})", subject, refused},
      {R"({"items":{"not":{"pattern":"(a+)+$"}}})", Json::array({"b", subject}),
       mismatch("$/1: string pattern check exceeded its limit")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(validate_value_against_schema(c.value, json(c.schema))), c.expected)
        << c.schema;
  }
}

// Each of these subjects stays under one match's limit, but not many of them together.
TEST(ValueValidationTest, PatternMatchesOfOneCheckShareOneBudget) {
  const std::string subject = std::string(kCostlySubjectLetters, 'a') + "!";
  const auto pattern = CompiledPattern::compile("(a+)+$");
  ASSERT_TRUE(pattern);
  ASSERT_EQ(pattern->match(subject), PatternMatch::not_matched);
  ASSERT_EQ(pattern->match(subject, PatternLimits{.match_limit = 100'000}),
            PatternMatch::limit_exceeded);

  const Json schema = json(R"({"items":{"not":{"pattern":"(a+)+$"}}})");
  EXPECT_EQ(outcome(validate_value_against_schema(Json::array({subject}), schema)), "ok");
  const Json many(std::vector<Json>(200, Json(subject)));
  const std::string result = outcome(validate_value_against_schema(many, schema));
  EXPECT_TRUE(result.starts_with(mismatch("$/"))) << result;
  EXPECT_TRUE(result.ends_with(": string pattern check exceeded its limit")) << result;
}

TEST(ValueValidationTest, OverlongStringStopsAtMaxLengthBeforeThePattern) {
  const Json value = std::string(1024 * 1024, 'a') + "!";
  EXPECT_EQ(
      outcome(validate_value_against_schema(value, json(R"({"maxLength":40,"pattern":"(a+)+$"})"))),
      mismatch("$: value exceeds maxLength"));
  EXPECT_EQ(outcome(validate_value_against_schema(value, json(R"({"pattern":"(a+)+$"})"))),
            mismatch("$: string pattern check exceeded its limit"));
}

}  // namespace
}  // namespace vask::remote_connectors::schema
