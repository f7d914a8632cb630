#include "turns/tool_proposals/schema_projection_reconstruction.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

Json projection_json(std::string_view text) { return foundation::read_json(text).value(); }

// An object schema with the given properties (JSON text of the properties object).
std::string object_schema(std::string_view properties, std::string_view required = "[]") {
  return R"({"type":"object","properties":)" + std::string(properties) +
         R"(,"required":)" + std::string(required) + "}";
}

struct ProjectionCase {
  const char* name;
  std::string schema;
  const char* value;
  const char* expected;  // the rebuilt value, or "code at path"
  std::vector<std::string> destinations;
};

TEST(SchemaProjectionReconstructionTest, MovesOnlyWhereOneOwnerExists) {
  const std::string inner_owns_a =
      object_schema(R"({"inner":)" + object_schema(R"({"a":{"type":"number"}})") + "}");
  const std::string siblings =
      object_schema(R"({"x":)" + object_schema(R"({"a":{}})") + R"(,"y":)" +
                    object_schema(R"({"a":{}})") + "}");
  const std::string items_require_a = object_schema(
      R"({"list":{"type":"array","items":)" + object_schema(R"({"a":{},"k":{}})", R"(["a"])") +
      "}}");
  const std::string echo = object_schema(
      R"({"inner":)" + object_schema(R"({"a":{"type":"string","maxLength":5}})") + "}");
  const ProjectionCase cases[] = {
      {"nothing misplaced", inner_owns_a, R"({"inner":{"a":1}})", R"({"inner":{"a":1}})", {}},
      {"one level too high", inner_owns_a, R"({"a":1,"inner":{}})", R"({"inner":{"a":1}})",
       {"$.inner.a"}},
      {"schema echo", echo, R"({"a":{"type":"string","value":"hi"},"inner":{}})",
       R"({"inner":{"a":"hi"}})", {"$.inner.a"}},
      // Moved whole, the object then has no schema of its own to own its members.
      {"echo of another type", echo, R"({"a":{"type":"number","value":"hi"},"inner":{}})",
       "schema_projection_object_unowned at $.inner.a", {}},
      {"two sibling owners", siblings, R"({"a":1,"x":{},"y":{}})",
       "schema_projection_field_ambiguous at $.a", {}},
      {"one sibling holds another value", siblings, R"({"a":1,"x":{"a":2},"y":{}})",
       R"({"y":{"a":1},"x":{"a":2}})", {"$.y.a"}},
      {"every owner holds another value", inner_owns_a, R"({"a":1,"inner":{"a":2}})",
       "schema_projection_field_conflict at $.a", {}},
      {"broadcast into every item", items_require_a, R"({"a":7,"list":[{},{},{"k":1}]})",
       R"({"list":[{"a":7},{"a":7},{"k":1,"a":7}]})",
       {"$.list[0].a", "$.list[1].a", "$.list[2].a"}},
      {"broadcast refused", items_require_a, R"({"a":7,"list":[{},{"a":8}]})",
       "schema_projection_field_unowned at $", {}},
      {"single item is a field owner", items_require_a, R"({"a":7,"list":[{}]})",
       R"({"list":[{"a":7}]})", {"$.list[0].a"}},
      {"unowned member", inner_owns_a, R"({"zzz":1,"inner":{}})",
       "schema_projection_field_unowned at $", {}},
      {"object without properties", object_schema(R"({"inner":{"type":"object"}})"),
       R"({"inner":{}})", "schema_projection_object_unowned at $.inner", {}},
  };
  for (const ProjectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Json value = projection_json(c.value);
    std::vector<SchemaProjectionMoveV2> moves;
    const auto result = reconcile_schema_projection(value, projection_json(c.schema), "$", moves);
    if (!result) {
      EXPECT_EQ(result.error().detail + " at " + result.error().field_path, c.expected);
      continue;
    }
    EXPECT_EQ(foundation::write_compact_json(value), c.expected);
    std::vector<std::string> destinations;
    for (const auto& move : moves) destinations.push_back(move.destination_schema_path);
    EXPECT_EQ(destinations, c.destinations);
  }
}

TEST(SchemaProjectionReconstructionTest, EchoMovesNameTheirValueAndOrderIsByBytes) {
  const Json schema = projection_json(object_schema(
      R"({"inner":)" + object_schema(R"({"a":{"type":"string"},"b":{}})") + "}"));
  Json value = projection_json(R"({"b":1,"a":{"type":"string","value":"x"},"inner":{}})");
  std::vector<SchemaProjectionMoveV2> moves;
  ASSERT_TRUE(reconcile_schema_projection(value, schema, "$", moves));
  ASSERT_EQ(moves.size(), 2U);
  EXPECT_EQ(moves[0].source_schema_path, "$.a.value");
  EXPECT_EQ(moves[0].operation, SchemaProjectionMoveOperationV2::schema_echo_value_move);
  EXPECT_EQ(moves[1].source_schema_path, "$.b");
  EXPECT_EQ(foundation::write_compact_json(value), R"({"inner":{"a":"x","b":1}})");
}

TEST(SchemaProjectionReconstructionTest, ThirtyThreeMovesExceedTheLimit) {
  std::string owned = "{";
  std::string written = "{";
  for (int i = 0; i < 33; ++i) {
    const std::string name = "f" + std::to_string(100 + i);
    owned += (i ? ",\"" : "\"") + name + "\":{}";
    written += "\"" + name + "\":" + std::to_string(i) + ",";
  }
  const Json schema =
      projection_json(object_schema(R"({"inner":)" + object_schema(owned + "}") + "}"));
  Json value = projection_json(written + R"("inner":{}})");
  std::vector<SchemaProjectionMoveV2> moves;
  const auto result = reconcile_schema_projection(value, schema, "$", moves);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().detail, "schema_projection_move_limit_exceeded");
  const auto bounded = bounded_schema_projection_moves(moves);
  EXPECT_EQ(bounded.count, 32);
  EXPECT_FALSE(bounded.truncated);
}

}  // namespace
}  // namespace vask::turns::tool_proposals
