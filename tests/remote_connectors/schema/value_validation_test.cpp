#include "remote_connectors/schema/value_validation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "schema_fixtures.hpp"

namespace vask::remote_connectors::schema {
namespace {

using foundation::Json;
using test::json;
using test::outcome;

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
      // A double bound compares as doubles, where 2^53 + 1 is 2^53.
      {R"({"maximum":9007199254740992.0})", "9007199254740993", "ok"},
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
