#include "workflow/contracts/proposal_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "foundation/json_writer.hpp"

namespace vask::workflow::contracts {
namespace {

std::string proposal_with_step(const std::string& step) {
  return R"({"schemaVersion":1,"turnId":"t","name":"n","description":"d","steps":[)" + step + "]}";
}

std::string written(const WorkflowContentProposal& proposal) {
  return foundation::write_compact_json(foundation::write_json_value(proposal));
}

TEST(WorkflowContentProposalTest, ReadsStepsByTheirRulesAndWritesTheValueForm) {
  struct Case {
    std::string step;
    std::string written_step;
  };
  const Case cases[] = {
      {R"({"stepId":"a","goalId":"g","capabilityId":"c"})",
       R"({"stepId":"a","goalId":"g","capabilityId":"c","dependsOn":[]})"},
      {R"({"stepId":"a","goalId":"g","capabilityId":"c","arguments":null,"pause":null})",
       R"({"stepId":"a","goalId":"g","capabilityId":"c","dependsOn":[]})"},
      {R"({"pause":{"missingFields":[],"reason":"missing_information"},"arguments":{"b":1,"a":2},)"
       R"("stepId":"a","goalId":"g","capabilityId":"c","dependsOn":["x"]})",
       R"({"stepId":"a","goalId":"g","capabilityId":"c","dependsOn":["x"],"arguments":{"b":1,"a":2},)"
       R"("pause":{"reason":"missing_information","missingFields":[]}})"},
      {R"(["a","g","c"])", R"({"stepId":"a","goalId":"g","capabilityId":"c","dependsOn":[]})"},
  };
  for (const Case& c : cases) {
    const auto proposal = read_workflow_content_proposal(proposal_with_step(c.step));
    ASSERT_TRUE(proposal) << c.step << ": " << proposal.error().message;
    EXPECT_EQ(written(*proposal), proposal_with_step(c.written_step)) << c.step;
  }
  const auto schema_two = read_workflow_content_proposal(
      R"({"schemaVersion":2,"turnId":"t","name":"n","description":"d","steps":[]})");
  ASSERT_TRUE(schema_two);
  EXPECT_EQ(schema_two->schema_version, 2);
}

TEST(WorkflowContentProposalTest, RefusesWhatTheRecordsDoNotAllow) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"schemaVersion":1,"turnId":"t","name":"n","description":"d","steps":[],"x":1})",
       "unknown field `x`, expected one of `schemaVersion`, `turnId`, `name`, `description`, `steps`"},
      {R"({"turnId":"t","name":"n","description":"d","steps":[]})", "missing field `schemaVersion`"},
      {R"({"schemaVersion":1.0,"turnId":"t","name":"n","description":"d","steps":[]})",
       "invalid type: floating point `1.0`, expected u16"},
      {R"({"schemaVersion":65536,"turnId":"t","name":"n","description":"d","steps":[]})",
       "invalid value: integer `65536`, expected u16"},
      {proposal_with_step(R"({"stepId":"a","goalId":"g","capabilityId":"c","dependsOn":null})"),
       "invalid type: null, expected a sequence"},
      {proposal_with_step(
           R"({"stepId":"a","goalId":"g","capabilityId":"c","pause":{"reason":"approval","missingFields":[]}})"),
       "unknown variant `approval`, expected `missing_information` or `external_configuration`"},
      {proposal_with_step(
           R"({"stepId":"a","goalId":"g","capabilityId":"c","pause":{"reason":"missing_information"}})"),
       "missing field `missingFields`"},
      {proposal_with_step(R"(["a","g"])"),
       "invalid length 2, expected struct WorkflowStepProposal with 6 elements"},
      {"5", "invalid type: integer `5`, expected struct WorkflowContentProposal"},
  };
  for (const Case& c : cases) {
    const auto proposal = read_workflow_content_proposal(c.text);
    ASSERT_FALSE(proposal) << c.text;
    EXPECT_EQ(proposal.error().message, c.message) << c.text;
  }
  EXPECT_FALSE(read_workflow_content_proposal(
      R"({"schemaVersion":1,"schemaVersion":1,"turnId":"t","name":"n","description":"d","steps":[]})"));
  EXPECT_FALSE(read_workflow_content_proposal(
      R"({"schemaVersion":1,"turnId":"t","name":"n","description":"d","steps":[]} x)"));
}

TEST(WorkflowContentProposalTest, ReadsNestingOf127LevelsAndRefuses128) {
  auto nested = [](std::size_t levels) {
    // The proposal is level 1, "steps" level 2, the step level 3, its arguments level 4.
    const std::size_t inner = levels - 4;
    return proposal_with_step(R"({"stepId":"a","goalId":"g","capabilityId":"c","arguments":{"v":)" +
                              std::string(inner, '[') + std::string(inner, ']') + "}}");
  };
  EXPECT_TRUE(read_workflow_content_proposal(nested(127)));
  EXPECT_FALSE(read_workflow_content_proposal(nested(128)));
}

TEST(WorkflowAuthoringDefinitionTest, SkipsUnknownMembersAndWritesItsOwnForm) {
  const char* canonical =
      R"({"workflowId":"workflow_1","workflowVersion":0,"projectId":null,"name":"n",)"
      R"("description":"d","steps":[{"capabilityId":"files.read","arguments":{}},)"
      R"({"capabilityId":"x","arguments":null},{"capabilityId":"y","arguments":"text"}]})";
  for (const char* text :
       {R"({"workflowId":"workflow_1","workflowVersion":0,"name":"n","description":"d",)"
        R"("steps":[{"capabilityId":"files.read"},{"capabilityId":"x","arguments":null},)"
        R"({"capabilityId":"y","arguments":"text"}],"color":{"any":"thing"}})",
        canonical}) {
    const auto definition = WorkflowAuthoringDefinition::from_json(text);
    ASSERT_TRUE(definition) << definition.error().message;
    EXPECT_EQ(definition->to_json(), canonical);
  }
  struct Case {
    const char* text;
    const char* message;
  };
  const Case refused[] = {
      {R"({"workflowId":"w","workflowVersion":4294967296,"name":"n","description":"d","steps":[]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"workflowId":"w","workflowVersion":1,"name":"n","description":"d","steps":[{"capabilityId":5}]})",
       "invalid type: integer `5`, expected a string"},
      {R"({"workflowId":"w","workflowVersion":1,"name":"n","description":"d","steps":[{"capabilityId":"c","x":1}]})",
       "unknown field `x`, expected `capabilityId` or `arguments`"},
      {R"(["w",1,null,"n","d"])",
       "invalid length 5, expected struct WorkflowAuthoringDefinition with 6 elements"},
  };
  for (const Case& c : refused) {
    const auto definition = WorkflowAuthoringDefinition::from_json(c.text);
    ASSERT_FALSE(definition) << c.text;
    EXPECT_EQ(definition.error().message, c.message) << c.text;
  }
}

TEST(WorkflowAuthoringCapabilityTest, WritesItsFourMembersInOrder) {
  const WorkflowAuthoringCapability capability{"files.read", "capabilities.files.read", "Reads",
                                               foundation::Json::parse(R"({"type":"object"})")};
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(capability)),
            R"({"capabilityId":"files.read","localizationKey":"capabilities.files.read",)"
            R"("description":"Reads","argumentsSchema":{"type":"object"}})");
}

}  // namespace
}  // namespace vask::workflow::contracts
