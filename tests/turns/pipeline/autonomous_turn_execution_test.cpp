#include "turns/pipeline/autonomous_turn_execution.hpp"

#include <gtest/gtest.h>

#include "foundation/json_writer.hpp"
#include "turns/pipeline/autonomous_fixture.hpp"
#include "turns/pipeline/autonomous_step_contracts.hpp"
#include "turns/pipeline/tool_stage_fixture.hpp"
#include "turns/tool_proposals/file_family_resolution.hpp"
#include "turns/tool_proposals/tool_proposal_contract.hpp"

namespace vask::turns::pipeline {
namespace {

class NoArtifacts : public answers::VerifiedArtifactIndex {
 public:
  std::expected<void, data::NativeDataError> project_verified_artifact_bound(
      const execution::receipts::NativeReceipt&, std::string_view) override {
    return {};
  }
};

struct TurnExecutionPortsTest : tool_stage_test::ToolStageFixture {
  void SetUp() override {
    ToolStageFixture::SetUp();
    use_file_tools();
    context.capability_ids = {"files.read"};
  }

  std::string document(std::string_view name) const {
    return (home.home() / "Documents" / name).string();
  }

  NoArtifacts artifacts;
  testing::AutonomousFixture loop;
};

TEST_F(TurnExecutionPortsTest, AProposedReadRunsOnceThroughTheNativeToolsAndIsRecorded) {
  const std::string request = "Summarise " + document("notes.txt");
  TurnStepExecutionPorts ports({*runtime, *manifest, snapshot, context, families, environment,
                                loop.collections, artifacts, "session-1", "turn-1", request,
                                std::nullopt, {}});
  context.original_user_request = request;
  AutonomousTurnInputs turn{"turn-1", request, loop.logger, loop.completer, loop.slots};
  AutonomousStepExecutionInputs inputs{turn, ports, context};
  inputs.first_proposal_number = 1;

  const auto result = execute_autonomous_step(
      inputs, {"files.read", foundation::Json{{"exactPath", document("notes.txt")}}}, 0);
  ASSERT_TRUE(result) << result.error().code << ": " << result.error().diagnostic;
  EXPECT_TRUE(result->success);
  EXPECT_NE(result->content.find("first notes"), std::string::npos);
  EXPECT_EQ(loop.collections.completed_effects().effects.size(), 1u);
  EXPECT_EQ((**loop.slots.execution_records.lock())[0].receipt.capability_id, "files.read");

  // A path the user never typed is refused before anything runs.
  const auto refused = execute_autonomous_step(
      inputs, {"files.read", foundation::Json{{"exactPath", document("other.txt")}}}, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().stage, "tool_proposal");
  EXPECT_EQ(loop.collections.completed_effects().effects.size(), 1u);
}

TEST_F(TurnExecutionPortsTest, TheTurnsStepContractsComeFromItsToolContract) {
  const std::string request = "Summarise " + document("notes.txt");
  context.original_user_request = request;
  foundation::SystemClock clock;
  const auto tool_contract = tool_proposals::tool_proposal_contract(context, *manifest, clock);
  ASSERT_TRUE(tool_contract);
  SelectionStepContracts contracts(selection::RuntimeCapabilityHandler::other, context, *manifest,
                                   *tool_contract, clock);
  const std::vector<AutonomousMessage> messages{{AutonomousMessageRole::user, request}};

  const auto first = contracts.first_step(messages);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->parse_stage, "registered_standard");

  const foundation::Json continuation = contracts.tagged_continuation(
      contracts.continuation(*tool_contract, messages), messages, std::nullopt);
  const auto& alternatives = continuation["outputSchema"]["oneOf"];
  ASSERT_EQ(alternatives.size(), 2u);
  EXPECT_TRUE(alternatives[1]["properties"].contains("finalResponse"));
  const auto& instructions = continuation["instructions"];
  EXPECT_EQ(instructions.back().get<std::string>().rfind("Observe the actual tool results.", 0),
            0u);

  const std::string reply = foundation::write_compact_json(foundation::Json{
      {"schemaVersion", 1},
      {"turnId", snapshot.turn_id},
      {"proposals", foundation::Json::array({{{"capabilityId", "files.read"},
                                              {"arguments", {{"exactPath", document("notes.txt")}}}}})}});
  const std::vector<std::string> offered{"files.read"};
  const auto attempt = contracts.parse_tool_proposals("registered_standard", reply, offered,
                                                      std::nullopt);
  ASSERT_TRUE(attempt.outcome) << attempt.outcome.error().debug_rendering();
  EXPECT_EQ(attempt.outcome->proposals[0].capability_id, "files.read");
}

}  // namespace
}  // namespace vask::turns::pipeline
