#include "routing/execution_context.hpp"

#include <string>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::routing {
namespace {

using testing::manifest_with;
using testing::valid_decision;
using testing::valid_snapshot;

TEST(TurnExecutionContextTest, ContentModelContextKeepsTheOnePostcondition) {
  const TurnExecutionContext context = TurnExecutionContext::for_content_model(
      valid_snapshot(), valid_decision(), {}, std::nullopt, foundation::Json::object());
  EXPECT_TRUE(context.capability_ids.empty());
  EXPECT_EQ(context.semantic_postconditions,
            std::vector<SemanticPostcondition>{SemanticPostcondition::required_capabilities_preserved});
  EXPECT_EQ(context.original_user_request, "Hello there");

  const std::string text = turn_execution_context_text(context);
  EXPECT_TRUE(text.starts_with(R"({"schemaVersion":1,"originalUserRequest":"Hello there","decision":{)"));
  EXPECT_NE(text.find(R"("contentModelId":null,"workflowRules":[],"ambiguities":[],)"
                      R"("structuredResponseSchema":{}})"),
            std::string::npos);
}

TEST(TurnExecutionContextTest, StoredFormReadsBackWithItsDefaults) {
  const TurnExecutionContext context = TurnExecutionContext::for_content_model(
      valid_snapshot(), valid_decision(), {{"s1", "text", std::string(64, 'd')}}, "local-a",
      foundation::Json::object({{"type", "object"}}));
  foundation::Json json = foundation::read_json(turn_execution_context_text(context)).value();
  EXPECT_EQ(foundation::read_json_value<TurnExecutionContext>(json).value(), context);

  json["extra"] = 1;
  json.erase("contentModelId");
  json.erase("semanticPostconditions");
  const auto sparse = foundation::read_json_value<TurnExecutionContext>(json).value();
  EXPECT_FALSE(sparse.content_model_id);
  EXPECT_TRUE(sparse.semantic_postconditions.empty());

  json.erase("workflowRules");
  EXPECT_EQ(foundation::read_json_value<TurnExecutionContext>(json).error().message,
            "missing field `workflowRules`");
}

TEST(TurnExecutionContextTest, PlanIsCheckedBeforeTheContextIsBuilt) {
  TurnPlan plan;
  plan.turn_id = "turn-1";
  plan.provider_availability = valid_snapshot().provider_availability;
  plan.output_schema_id = "vask.conversational_prose.v1";
  plan.evidence_requirements = {PlanEvidenceRequirement::content_model_receipt};
  const CapabilityManifest manifest = manifest_with({"files.read"});

  const auto built = TurnExecutionContext::from_turn_plan(
      valid_snapshot(), valid_decision(), plan, manifest, {}, "local-a", nullptr);
  ASSERT_TRUE(built) << built.error().message;
  EXPECT_TRUE(built->semantic_postconditions.empty());

  TurnSnapshot other = valid_snapshot();
  other.provider_availability = {{"c", true}};
  EXPECT_EQ(TurnExecutionContext::from_turn_plan(other, valid_decision(), plan, manifest, {},
                                                 std::nullopt, nullptr)
                .error()
                .message,
            "the turn plan policy snapshot conflicts with accepted routing");
}

}  // namespace
}  // namespace vask::routing
