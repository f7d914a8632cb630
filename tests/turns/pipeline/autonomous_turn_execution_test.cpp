#include "turns/pipeline/autonomous_turn_execution.hpp"

#include <gtest/gtest.h>

#include "turns/pipeline/autonomous_fixture.hpp"
#include "turns/pipeline/tool_stage_fixture.hpp"
#include "turns/tool_proposals/file_family_resolution.hpp"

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
    auto tools = runtime->native_tools().read();
    ASSERT_TRUE(tools);
    manifest = (*tools)->manifest();
    families.connect(tool_proposals::CapabilityFamily::files,
                     tool_proposals::file_family(home.folders()));
    environment = platform::Environment({{"HOME", home.home().native()}});
    context.capability_ids = {"files.read"};
  }

  std::string document(std::string_view name) const {
    return (home.home() / "Documents" / name).string();
  }

  std::optional<routing::CapabilityManifest> manifest;
  tool_proposals::CapabilityFamilyPorts families;
  platform::Environment environment;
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

}  // namespace
}  // namespace vask::turns::pipeline
