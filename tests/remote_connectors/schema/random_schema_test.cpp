// Seeded random schemas and values, valid and malformed, deep and shallow: every check ends in
// success or one error of the subset's codes, never an exception, and no schema nested deeper
// than the bound is ever accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "foundation/json_writer.hpp"
#include "remote_connectors/schema/schema_bounds.hpp"
#include "remote_connectors/schema/schema_definition.hpp"
#include "remote_connectors/schema/value_validation.hpp"

namespace vask::remote_connectors::schema {
namespace {

using foundation::Json;

const std::vector<std::string> kNames = {"a", "b", "title", "tags", "my key", ""};
const std::vector<std::string> kStrings = {"",    "a",      "aaaaaaaaaaa!",
                                           "x|y", "r.docx", "\xf0\x9f\x98\x80"};
const std::vector<std::string> kPatterns = {"^a",      "(a+)+$", "[", "^[^|\\r\\n]+$",
                                            "\\u0041", "a{2,}"};
const std::vector<std::string> kTypes = {"null",   "boolean", "integer", "number",
                                         "string", "array",   "object",  "float"};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // A schema whose deepest schema position is recorded in `deepest`.
  Json schema(std::size_t depth, std::size_t depth_goal, std::size_t& deepest) {
    deepest = std::max(deepest, depth);
    if (chance(40)) return value(0);  // a schema position that is not an object
    Json node = Json::object();
    // Near the top many keywords, further down one child at most, so that deep schemas stay small.
    const bool wide = depth < 3;
    const auto child = [&] { return schema(depth + 1, depth_goal, deepest); };
    if (depth < depth_goal && !wide) {
      const char* steps[] = {"items", "additionalProperties", "not",   "if",    "then",
                             "else",  "properties",           "allOf", "anyOf", "oneOf"};
      const std::string step = steps[below(10)];
      if (step == "properties") {
        node[step][pick(kNames)] = child();
      } else if (step == "allOf" || step == "anyOf" || step == "oneOf") {
        node[step] = Json::array({child()});
      } else {
        node[step] = child();
      }
    }
    if (!wide) return node;
    if (chance(3)) {
      node["type"] = chance(5) ? Json::array({pick(kTypes), pick(kTypes)}) : Json(pick(kTypes));
    }
    if (chance(3)) {
      node["properties"] = Json::object();
      for (std::size_t n = below(3); n > 0; --n) node["properties"][pick(kNames)] = child();
    }
    if (chance(4)) {
      node["required"] = Json::array({pick(kNames), chance(8) ? Json(pick(kNames)) : Json(1)});
    }
    if (chance(4)) node["items"] = child();
    if (chance(4)) node["additionalProperties"] = chance(2) ? Json(chance(2)) : child();
    for (const char* keyword : {"oneOf", "anyOf", "allOf"}) {
      if (!chance(6)) continue;
      node[keyword] = Json::array();
      for (std::size_t n = below(4); n > 0; --n) node[keyword].push_back(child());
    }
    for (const char* keyword : {"not", "if", "then", "else"}) {
      if (chance(8)) node[keyword] = child();
    }
    for (const char* keyword : {"const", "enum", "minimum", "maximum", "exclusiveMinimum",
                                "exclusiveMaximum", "minLength", "maxLength", "minItems",
                                "maxItems", "minProperties", "maxProperties", "uniqueItems"}) {
      if (chance(8)) node[keyword] = chance(2) ? Json(static_cast<int>(below(7)) - 2) : value(1);
    }
    if (chance(5)) node["pattern"] = pick(kPatterns);
    if (chance(200)) node["description"] = "bad \xff";
    return node;
  }

  Json value(std::size_t depth) {
    switch (below(depth < 70 ? 10 : 7)) {
      case 0:
        return nullptr;
      case 1:
        return chance(2);
      case 2:
        return static_cast<int>(below(7)) - 3;
      case 3:
        return static_cast<double>(below(7)) / 2.0 - 1.0;
      case 4:
        return 9007199254740993u;
      case 5:
      case 6:
        return pick(kStrings);
      case 7:
      case 8: {
        Json array = Json::array();
        for (std::size_t n = below(4); n > 0; --n) array.push_back(value(depth + 1));
        return array;
      }
      default: {
        Json object = Json::object();
        for (std::size_t n = below(4); n > 0; --n) object[pick(kNames)] = value(depth + 1);
        return object;
      }
    }
  }

  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

 private:
  bool chance(std::size_t one_in) { return below(one_in) == 0; }
  const std::string& pick(const std::vector<std::string>& from) { return from[below(from.size())]; }

  std::mt19937 random_;
};

TEST(RandomSchemaTest, EveryCheckEndsInSuccessOrOneKnownError) {
  Generator generate(7331);
  int accepted_schemas = 0;
  int passing_values = 0;
  for (int round = 0; round < 4000; ++round) {
    std::size_t deepest = 0;
    const Json schema = generate.schema(0, generate.below(kMaxSchemaDepth + 8), deepest);
    const auto definition = validate_schema_definition(schema);
    if (definition) {
      ++accepted_schemas;
      ASSERT_LE(deepest, kMaxSchemaDepth) << foundation::write_compact_json(schema);
    } else {
      ASSERT_TRUE(definition.error().code == kRemoteSchemaInvalid ||
                  definition.error().code == kRemoteSchemaTooLarge);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      const Json value = generate.value(0);
      SchemaStatus checked;
      ASSERT_NO_THROW(checked = validate_value_against_schema(value, schema));
      if (!definition) {
        ASSERT_EQ(checked, definition);
      } else if (checked) {
        ++passing_values;
      } else {
        ASSERT_EQ(checked.error().code, kRemoteArgumentsSchemaMismatch);
        ASSERT_TRUE(checked.error().diagnostic.starts_with("$"));
        // A member name of the value never appears verbatim; a required name of the schema may.
        const std::string& diagnostic = checked.error().diagnostic;
        if (diagnostic.find("my key") != std::string::npos) {
          ASSERT_TRUE(diagnostic.ends_with("required property 'my key' is missing")) << diagnostic;
        }
      }
    }
  }
  // Both outcomes of both checks must have been reached often.
  EXPECT_GT(accepted_schemas, 400);
  EXPECT_LT(accepted_schemas, 3600);
  EXPECT_GT(passing_values, 200);
}

}  // namespace
}  // namespace vask::remote_connectors::schema
