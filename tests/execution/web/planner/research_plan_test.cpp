#include "execution/web/planner/research_plan.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "execution/web/planner/plan_fixture.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::planner {
namespace {

using foundation::Json;

// Every object key of `json` respelt from camelCase to snake_case.
Json snake_cased(const Json& json) {
  if (json.is_array()) {
    Json items = Json::array();
    for (const Json& item : json) items.push_back(snake_cased(item));
    return items;
  }
  if (!json.is_object()) return json;
  Json object = Json::object();
  for (auto member = json.begin(); member != json.end(); ++member) {
    std::string key;
    for (const char c : member.key()) {
      if (std::isupper(static_cast<unsigned char>(c)) != 0) {
        key += '_';
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      } else {
        key += c;
      }
    }
    object[key] = snake_cased(member.value());
  }
  return object;
}

Json plan_json() { return *foundation::read_json(fixtures::comparison_plan_json()); }

foundation::Result<ResearchPlan> read_plan(const Json& json) {
  return foundation::read_json_value<ResearchPlan>(json);
}

TEST(ResearchPlanJson, SnakeCaseMembersReadAsTheirCamelCaseNames) {
  const auto camel = read_plan(plan_json());
  ASSERT_TRUE(camel.has_value()) << camel.error().message;
  const auto snake = read_plan(snake_cased(plan_json()));
  ASSERT_TRUE(snake.has_value()) << snake.error().message;
  EXPECT_EQ(*snake, *camel);
  // Written back, the plan is the camelCase fixture byte for byte.
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*snake)),
            fixtures::comparison_plan_json());
}

TEST(ResearchPlanJson, RefusesMalformedPlans) {
  const struct {
    const char* name;
    void (*edit)(Json&);
    const char* message;  // the start of the reader's message
  } cases[] = {
      {"both spellings", [](Json& j) { j["schema_version"] = 1; }, "duplicate field `schemaVersion`"},
      {"unknown member", [](Json& j) { j["limits"]["notes"] = "x"; }, "unknown field `notes`"},
      {"missing trusted fact refs",
       [](Json& j) { j["propositions"][0].erase("trustedFactRefs"); },
       "missing field `trustedFactRefs`"},
      {"null candidates", [](Json& j) { j["candidates"] = nullptr; }, "invalid type: null"},
      {"u8 out of range", [](Json& j) { j["limits"]["maxResultsPerQuery"] = 300; },
       "invalid value: integer `300`"},
      {"unknown rounding rule", [](Json& j) { j["comparisonPolicy"]["roundingRule"] = "nearest"; },
       "unknown variant `nearest`"},
      {"unknown tie breaker", [](Json& j) { j["comparisonPolicy"]["finalTieBreaker"] = "name"; },
       "unknown variant `name`"},
      {"scale that is no decimal", [](Json& j) { j["comparisonPolicy"]["scale"] = "5,0"; },
       "the decimal syntax is invalid"},
  };
  for (const auto& c : cases) {
    Json json = plan_json();
    c.edit(json);
    const auto plan = read_plan(json);
    ASSERT_FALSE(plan.has_value()) << c.name;
    EXPECT_TRUE(plan.error().message.starts_with(c.message)) << c.name << ": "
                                                             << plan.error().message;
  }
}

TEST(ResearchPlanJson, AcceptsTheLenientForms) {
  Json json = plan_json();
  json.erase("candidates");
  json["requestedCandidateCount"] = nullptr;
  json["comparisonPolicy"]["roundingRule"] = {{"exact", nullptr}};
  json["limits"] = Json::array({5, 262145, 3, 1, 30000});  // reads; validation refuses the size
  json["propositions"][0]["freshness"] = Json::object();
  const auto plan = read_plan(json);
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  EXPECT_TRUE(plan->candidates.empty());
  EXPECT_FALSE(plan->requested_candidate_count.has_value());
  EXPECT_EQ(plan->limits.max_page_bytes, 262145u);
  EXPECT_EQ(plan->propositions[0].freshness, ResearchFreshness{});
}

}  // namespace
}  // namespace vask::execution::web::planner
