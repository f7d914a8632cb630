#include "remote_connectors/schema/schema_definition.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/json_writer.hpp"
#include "remote_connectors/schema/schema_bounds.hpp"
#include "schema_fixtures.hpp"

namespace vask::remote_connectors::schema {
namespace {

using foundation::Json;
using test::json;
using test::outcome;

constexpr std::string_view kInvalid = "remote_schema_invalid: ";

std::string invalid(std::string_view diagnostic) {
  return std::string(kInvalid) + std::string(diagnostic);
}

TEST(SchemaDefinitionTest, Table) {
  struct Case {
    std::string schema;
    std::string expected;
  };
  const std::string name_160(160, 'n');
  const Case cases[] = {
      {R"({})", "ok"},
      {R"({"type":"integer"})", "ok"},
      {R"({"type":["string","null"]})", "ok"},
      {R"({"required":["a"]})", "ok"},
      {R"({"$ref":"#/x","format":"date","title":"t","multipleOf":2,"exclusiveMinimum":true})",
       "ok"},
      {R"({"minItems":-1,"maxLength":"3","minimum":"low","uniqueItems":"yes","enum":5})", "ok"},
      {R"({"additionalProperties":true,"properties":{"a":{"type":"string"}}})", "ok"},
      {R"({"additionalProperties":{"type":"string"}})", "ok"},
      {R"({"not":{},"if":{"required":["a"]},"then":{},"else":{"type":"null"}})", "ok"},
      {R"({"pattern":"^[^|\\r\\n]+$"})", "ok"},
      {R"({"pattern":"^[^/\\\\]+\\.docx$"})", "ok"},
      {R"({"pattern":"\\u0041[]"})", "ok"},
      {R"({"properties":{")" + name_160 + R"(":{}}})", "ok"},
      {R"([])", invalid("schema node must be an object")},
      {R"({"type":"float"})", invalid("schema type is unsupported")},
      {R"({"type":[]})", invalid("schema type is unsupported")},
      {R"({"type":["string",5]})", invalid("schema type is unsupported")},
      {R"({"properties":[]})", invalid("schema properties must be an object")},
      {R"({"properties":{"":{}}})", invalid("schema property name is invalid")},
      {R"({"properties":{")" + name_160 + R"(n":{}}})", invalid("schema property name is invalid")},
      {R"({"properties":{"a\u0001":{}}})", invalid("schema property name is invalid")},
      {R"({"properties":{"a\u0085":{}}})", invalid("schema property name is invalid")},
      {R"({"properties":{"a":5}})", invalid("schema node must be an object")},
      {R"({"required":"a"})", invalid("schema required field must be an array")},
      {R"({"required":["a",1]})", invalid("schema required entry must be a string")},
      {R"({"required":["a","b","a"]})", invalid("schema required entries must be unique")},
      {R"({"items":true})", invalid("schema node must be an object")},
      {R"({"additionalProperties":5})",
       invalid("additionalProperties must be a boolean or schema")},
      {R"({"oneOf":{}})", invalid("oneOf must be an array")},
      {R"({"anyOf":[]})", invalid("anyOf has an invalid branch count")},
      {R"({"allOf":[{},[]]})", invalid("schema node must be an object")},
      {R"({"not":true})", invalid("schema node must be an object")},
      {R"({"if":[]})", invalid("schema node must be an object")},
      {R"({"then":1})", invalid("schema node must be an object")},
      {R"({"else":"x"})", invalid("schema node must be an object")},
      {R"({"pattern":5})", invalid("schema pattern is invalid")},
      {R"({"pattern":"(a"})", invalid("schema pattern is invalid")},
      {R"({"pattern":"a\\C"})", invalid("schema pattern is invalid")},
      // The checks run in their fixed order whatever the order of the members.
      {R"({"pattern":"(","not":1,"oneOf":2,"additionalProperties":3,"type":"float"})",
       invalid("schema type is unsupported")},
      {R"({"pattern":"(","not":1,"oneOf":2,"additionalProperties":3})",
       invalid("additionalProperties must be a boolean or schema")},
      {R"({"pattern":"(","not":1,"oneOf":2})", invalid("oneOf must be an array")},
      {R"({"pattern":"(","else":{},"not":1})", invalid("schema node must be an object")},
      // A branch's error comes before the next keyword is looked at.
      {R"({"anyOf":[{"type":"float"}],"allOf":[]})", invalid("schema type is unsupported")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(validate_schema_definition(json(c.schema))), c.expected) << c.schema;
  }
}

TEST(SchemaDefinitionTest, BranchCountBounds) {
  for (const char* keyword : {"oneOf", "anyOf", "allOf"}) {
    Json schema = Json::object();
    schema[keyword] = Json::array();
    for (std::size_t i = 0; i < kMaxBranches; ++i) schema[keyword].push_back(Json::object());
    EXPECT_EQ(outcome(validate_schema_definition(schema)), "ok") << keyword;
    schema[keyword].push_back(Json::object());
    EXPECT_EQ(outcome(validate_schema_definition(schema)),
              invalid(std::string(keyword) + " has an invalid branch count"));
  }
}

// A schema whose innermost object sits `depth` levels below the root, each level one `step`.
Json nested_schema(std::string_view step, std::size_t depth) {
  Json schema = Json::object();
  for (std::size_t level = 0; level < depth; ++level) {
    Json parent = Json::object();
    if (step == "properties") {
      parent["properties"]["p"] = std::move(schema);
    } else if (step == "allOf" || step == "anyOf" || step == "oneOf") {
      parent[std::string(step)] = Json::array({std::move(schema)});
    } else {
      parent[std::string(step)] = std::move(schema);
    }
    schema = std::move(parent);
  }
  return schema;
}

TEST(SchemaDefinitionTest, NestingBoundHoldsForEveryStep) {
  for (const char* step : {"properties", "items", "additionalProperties", "allOf", "anyOf", "oneOf",
                           "not", "if", "then", "else"}) {
    EXPECT_EQ(outcome(validate_schema_definition(nested_schema(step, kMaxSchemaDepth))), "ok")
        << step;
    EXPECT_EQ(outcome(validate_schema_definition(nested_schema(step, kMaxSchemaDepth + 1))),
              invalid("schema nesting exceeds the remote catalog limit"))
        << step;
  }
}

TEST(SchemaDefinitionTest, SizeBoundCountsCompactBytes) {
  // {"description":"…"} is 18 bytes around the text.
  Json schema = {{"description", std::string(kMaxSchemaBytes - 18, 'x')}};
  ASSERT_EQ(foundation::write_compact_json(schema).size(), kMaxSchemaBytes);
  EXPECT_EQ(outcome(validate_schema_definition(schema)), "ok");
  schema["description"] = std::string(kMaxSchemaBytes - 17, 'x');
  EXPECT_EQ(outcome(validate_schema_definition(schema)),
            "remote_schema_too_large: schema exceeds the remote catalog limit");
}

TEST(SchemaDefinitionTest, InvalidUtf8CannotBeSerialized) {
  const std::string bad = "a\xff";
  const Json schemas[] = {
      {{"description", bad}},
      {{"properties", {{bad, Json::object()}}}},
      {{"enum", Json::array({bad})}},
      // Serialisation comes before the size bound.
      {{"enum", Json::array({bad, std::string(kMaxSchemaBytes, 'x')})}},
  };
  for (const Json& schema : schemas) {
    EXPECT_EQ(outcome(validate_schema_definition(schema)),
              invalid("schema could not be serialized"));
  }
}

}  // namespace
}  // namespace vask::remote_connectors::schema
