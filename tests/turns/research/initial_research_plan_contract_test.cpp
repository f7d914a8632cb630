#include "turns/research/initial_research_plan_contract.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/json_writer.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;

Json full_plan_arguments() {
  return {{"type", "object"},
          {"properties",
           {{"plan",
             {{"type", "object"},
              {"properties",
               {{"candidates", {{"type", "array"}, {"maxItems", 8}}},
                {"propositions",
                 {{"type", "array"},
                  {"items",
                   {{"type", "object"},
                    {"properties",
                     {{"claim", {{"type", "string"}}}, {"subjectId", {{"type", "string"}}}}}}}}},
                {"queries", {{"type", "array"}, {"minItems", 1}}}}}}}}}};
}

Json contract() {
  return {{"tools", Json::array({{{"capabilityId", "web.public.retrieve"}},
                                 {{"capabilityId", "web.public.research"},
                                  {"argumentsSchema", full_plan_arguments()}}})},
          {"outputSchema",
           {{"properties",
             {{"proposals",
               {{"items",
                 {{"oneOf",
                   Json::array({{{"properties", {{"capabilityId", {{"const", "web.public.research"}}},
                                                 {"arguments", full_plan_arguments()}}}}})}}}}}}}}}};
}

TEST(ConstrainInitialResearchPlanContract, NarrowsTheToolAndItsProposal) {
  Json narrowed = contract();
  ASSERT_TRUE(constrain_initial_research_plan_contract(narrowed).has_value());
  for (const Json* arguments :
       {&narrowed["tools"][1]["argumentsSchema"],
        &narrowed["outputSchema"]["properties"]["proposals"]["items"]["oneOf"][0]["properties"]["arguments"]}) {
    const Json& plan = (*arguments)["properties"]["plan"]["properties"];
    EXPECT_EQ(plan["candidates"]["maxItems"], 0);
    EXPECT_EQ(plan["queries"]["minItems"], 4);
    const Json& proposition = plan["propositions"]["items"]["properties"];
    for (const char* key : {"subjectId", "dimensionId", "observedValue"}) {
      EXPECT_EQ(proposition[key], Json({{"type", "null"}})) << key;
    }
    EXPECT_EQ(proposition["claim"], Json({{"type", "string"}}));
  }
  EXPECT_EQ(narrowed["tools"][0], contract()["tools"][0]);
}

TEST(ConstrainInitialResearchPlanContract, LeavesACompleteCompactFormAlone) {
  Json schema = {{"properties",
                  {{"plan",
                    {{"properties",
                      {{"objective", {}}, {"mode", {}}, {"requestedCandidateCount", {}},
                       {"comparisonPolicy", {}}, {"propositions", {}}, {"queries", {}}}}}}}}};
  const Json before = schema;
  ASSERT_TRUE(constrain_arguments_schema(schema).has_value());
  EXPECT_EQ(schema, before);
  schema["properties"]["plan"]["properties"].erase("queries");
  EXPECT_EQ(constrain_arguments_schema(schema).error(),
            "the compact public-research schema is incomplete");
}

TEST(ConstrainInitialResearchPlanContract, EachMissingPartGivesItsMessage) {
  const struct {
    const char* name;
    std::function<void(Json&)> edit;
    std::string_view message;
  } cases[] = {
      {"not an object", [](Json& c) { c = Json::array(); }, "the initial tool contract is not an object"},
      {"no tools", [](Json& c) { c.erase("tools"); }, "the initial tool contract has no tools"},
      {"no research tool", [](Json& c) { c["tools"].erase(1); },
       "the initial tool contract has no public-research tool"},
      {"no arguments schema", [](Json& c) { c["tools"][1].erase("argumentsSchema"); },
       "the public-research tool has no arguments schema"},
      {"no plan properties", [](Json& c) { c["tools"][1]["argumentsSchema"] = Json::object(); },
       "the public-research arguments schema has no plan properties"},
      {"no candidates",
       [](Json& c) { c["tools"][1]["argumentsSchema"]["properties"]["plan"]["properties"].erase("candidates"); },
       "the public-research plan schema has no candidate array"},
      {"no proposition properties",
       [](Json& c) {
         c["tools"][1]["argumentsSchema"]["properties"]["plan"]["properties"]["propositions"] = Json::object();
       },
       "the public-research plan schema has no proposition properties"},
      {"no queries",
       [](Json& c) { c["tools"][1]["argumentsSchema"]["properties"]["plan"]["properties"].erase("queries"); },
       "the public-research plan schema has no query array"},
      {"no output schema", [](Json& c) { c.erase("outputSchema"); },
       "the initial tool output schema has no proposal alternatives"},
      {"no research proposal",
       [](Json& c) {
         c["outputSchema"]["properties"]["proposals"]["items"]["oneOf"][0]["properties"]["capabilityId"]["const"] =
             "web.public.retrieve";
       },
       "the initial tool output schema has no public-research proposal"},
      {"a proposal without arguments",
       [](Json& c) {
         c["outputSchema"]["properties"]["proposals"]["items"]["oneOf"][0]["properties"].erase("arguments");
       },
       "the public-research proposal has no arguments schema"},
  };
  for (const auto& c : cases) {
    Json edited = contract();
    c.edit(edited);
    const auto result = constrain_initial_research_plan_contract(edited);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::runtime
