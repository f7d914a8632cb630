#include "turns/pipeline/autonomous_step_execution.hpp"

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "turns/pipeline/autonomous_fixture.hpp"
#include "turns/tool_proposals/proposal_digests.hpp"

namespace vask::turns::pipeline {
namespace {

using execution::receipts::NativeReceiptStatus;
using foundation::Json;
using tool_proposals::CapabilityToolProposal;

class StepExecutionTest : public ::testing::Test, protected testing::AutonomousFixture {
 protected:
  StepExecutionTest() {
    execution.decision.normalized_goals.push_back({"goal-1", "list", {}});
    execution.decision.proposed_capabilities.push_back({"files.read", "goal-2", {}});
  }
  std::expected<AutonomousStepResult, ChatTurnError> run(std::string capability,
                                                         Json arguments = Json::object()) {
    return execute_autonomous_step(inputs, {std::move(capability), std::move(arguments)}, 0);
  }

  testing::ScriptedPorts ports;
  routing::TurnExecutionContext execution;
  AutonomousTurnInputs turn{"turn-2", "list my files", logger, completer, slots};
  AutonomousStepExecutionInputs inputs{turn, ports, execution, {}, std::nullopt, false, 0, 4};
};

TEST_F(StepExecutionTest, ASuccessfulCallBecomesItsToolMessageAndTurnState) {
  const auto result = run("files.list");
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_TRUE(result->success);
  const Json message = *foundation::read_json(result->content);
  std::vector<std::string> keys;
  for (const auto& [key, value] : message.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"role", "capabilityId", "receiptId", "executionLocus",
                                            "nativeExecutorId", "resourceResolverId", "status",
                                            "result", "diagnosticFailure",
                                            "structuralNormalization", "deliveryReceipt"}));
  EXPECT_EQ(message["status"], "success");
  EXPECT_EQ(message["executionLocus"], "trusted_local_broker");
  EXPECT_EQ(message["resourceResolverId"], nullptr);
  EXPECT_EQ(message["diagnosticFailure"], nullptr);
  ASSERT_EQ(ports.resolved.size(), 1u);
  EXPECT_EQ(ports.resolved[0].goal, "goal-1");  // no proposed capability: the first goal
  EXPECT_EQ(ports.resolved[0].number, 4u);
  EXPECT_EQ(ports.recorded, std::vector<std::string>{"receipt-1"});
  EXPECT_TRUE((**slots.completed_capabilities.lock()).contains("files.list"));
  EXPECT_EQ((**slots.ephemeral_tool_results.lock()).size(), 1u);
  EXPECT_EQ((**slots.execution_records.lock()).size(), 1u);

  ASSERT_TRUE(run("files.read"));
  EXPECT_EQ(ports.resolved[1].goal, "goal-2");
  EXPECT_EQ(ports.resolved[1].number, 5u);
}

TEST_F(StepExecutionTest, APartialReceiptIsReportedWithoutCompletingTheCapability) {
  ports.status = NativeReceiptStatus::partial;
  inputs.diagnose_bound = true;
  const auto result = run("files.list");
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->success);
  const Json message = *foundation::read_json(result->content);
  EXPECT_EQ(message["status"], "partial");
  EXPECT_EQ(message["diagnosticFailure"], (Json{{"code", "files_partial"}, {"detail", nullptr}}));
  EXPECT_TRUE(ports.recorded.empty());
  EXPECT_TRUE((**slots.completed_capabilities.lock()).empty());
}

TEST_F(StepExecutionTest, TheExplicitTagOrderIsEnforced) {
  inputs.explicit_tag_sequence = std::vector<std::string>{"files.list", "files.read"};
  ASSERT_TRUE(run("files.list"));
  ASSERT_TRUE(run("files.read"));
  EXPECT_TRUE(run("files.list"));  // past the sequence, any listed tag is accepted
  const auto outside = run("files.trash");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().code, "turn_explicit_tag_execution_order_invalid");

  StepExecutionTest::inputs.explicit_tag_position = 0;
  const auto early = run("files.read");
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().code, "turn_explicit_tag_execution_order_invalid");
}

TEST_F(StepExecutionTest, RefusalsComeBeforeAnyExecution) {
  EXPECT_EQ(run("google.gmail.read_thread").error().code, "turn_tool_capability_not_accepted");
  execution.decision.normalized_goals.clear();
  EXPECT_EQ(run("files.list").error().code, "turn_tool_arguments_invalid");
  EXPECT_TRUE(ports.resolved.empty());

  execution.decision.normalized_goals.push_back({"goal-1", "list", {}});
  ports.refuse = tool_proposals::ToolProposalError::deliverable_resolution_failed(
      {"files.list", "path", "path_outside_home", "$.path", "retry_after_edit", "none"});
  const auto refused = run("files.list");
  ASSERT_FALSE(refused);
  const auto events = events_named("turn.tool_resolution_failed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["fields"]["code"], "path_outside_home");
  EXPECT_EQ(events[0]["fields"]["fieldPath"], "$.path");
  EXPECT_TRUE(ports.recorded.empty());
}

TEST_F(StepExecutionTest, AnOfficeExportFillsTheDeliveryReceiptItsMessageCarries) {
  const auto result = run("deliverables.export_executive_docx");
  ASSERT_TRUE(result);
  const Json message = *foundation::read_json(result->content);
  EXPECT_EQ(message["deliveryReceipt"]["deliveryTier"], "complete");
  EXPECT_EQ(message["deliveryReceipt"]["capabilityId"], "deliverables.export_executive_docx");
  EXPECT_EQ((**slots.delivery_receipt.lock())->delivery_tier, DeliveryTierV1::complete);
}

TEST_F(StepExecutionTest, TheReconstructionOfTheProposalTravelsInItsMessageOnce) {
  const CapabilityToolProposal proposal{"files.list", Json{{"path", "a"}}};
  tool_proposals::SchemaProjectionReconstructionReceiptV2 receipt;
  receipt.capability_id = "files.list";
  (**slots.reconstruction_receipt_map.lock())
      .emplace(*tool_proposals::digest_serializable_value(proposal), receipt);
  const auto result = run("files.list", Json{{"path", "a"}});
  ASSERT_TRUE(result);
  EXPECT_EQ((*foundation::read_json(result->content))["structuralNormalization"]["capabilityId"],
            "files.list");
  EXPECT_TRUE((**slots.reconstruction_receipt_map.lock()).empty());
}

TEST_F(StepExecutionTest, ALongResultIsBoundedOnACharacterBoundary) {
  ports.result = Json{{"text", std::string(20000, 'x')}};
  const auto result = run("files.read");
  ASSERT_TRUE(result);
  EXPECT_LE(result->content.size(), kToolMessageByteBound);
}

TEST_F(StepExecutionTest, AContactLookupIsStoredAsCountsOnly) {
  ports.result = Json{{"returnedCount", 3}, {"contacts", Json::array({"Ann", "Bo", "Cy"})}};
  const auto result = run("apple.contacts.lookup");
  ASSERT_TRUE(result);
  EXPECT_NE(result->content.find("Ann"), std::string::npos);
  EXPECT_EQ((**slots.execution_records.lock())[0].native_result,
            (Json{{"verified", true}, {"returnedCount", 3}, {"bounded", true},
                  {"privateProjection", "local_only"}}));
}

}  // namespace
}  // namespace vask::turns::pipeline
