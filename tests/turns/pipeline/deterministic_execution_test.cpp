#include "turns/pipeline/deterministic_execution.hpp"

#include <gtest/gtest.h>

#include "turns/pipeline/tool_stage_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using tool_stage_test::ToolStageFixture;

struct DeterministicExecutionTest : ToolStageFixture {
  std::expected<DeterministicExecution, ChatTurnError> run(std::vector<std::string> ids) {
    context.capability_ids = std::move(ids);
    return execute_accepted_capabilities(*runtime, snapshot, context, status, "turn-1");
  }

  execution::runtime_status::RuntimeModelStatus status = [] {
    execution::runtime_status::RuntimeModelStatus assistant;
    assistant.routing_mode = "on_device";
    assistant.local_model_id = "assistant";
    assistant.local_model_display_name = "Assistant";
    return assistant;
  }();
};

TEST_F(DeterministicExecutionTest, OtherCapabilitiesAreSkippedButKeepTheirPosition) {
  auto first = run({"files.read", "app.chat.open"});
  ASSERT_TRUE(first) << first.error().diagnostic;
  ASSERT_EQ(first->receipts.size(), 1u);
  EXPECT_EQ(first->receipts[0].capability_id, "app.chat.open");
  EXPECT_EQ(first->navigation_target, "chat");

  // The same position replays the recorded receipt; another position is a new call.
  auto replayed = run({"files.list", "app.chat.open"});
  ASSERT_TRUE(replayed) << replayed.error().diagnostic;
  EXPECT_EQ(replayed->receipts, first->receipts);
  auto moved = run({"app.chat.open"});
  ASSERT_TRUE(moved) << moved.error().diagnostic;
  EXPECT_NE(moved->receipts[0].execution_id, first->receipts[0].execution_id);
}

TEST_F(DeterministicExecutionTest, NavigationsMustAgreeOnTheirPage) {
  auto same = run({"app.chat.open", "app.chat.open"});
  ASSERT_TRUE(same) << same.error().diagnostic;
  EXPECT_EQ(same->receipts.size(), 2u);
  EXPECT_EQ(same->navigation_target, "chat");

  snapshot.turn_id = "another-turn";
  auto conflicting = run({"app.chat.open", "app.settings.open"});
  ASSERT_FALSE(conflicting);
  EXPECT_EQ(conflicting.error().code, "turn_navigation_conflict");
  EXPECT_EQ(conflicting.error().stage, "execution");
  EXPECT_EQ(conflicting.error().diagnostic,
            "the turn proposed more than one navigation destination");
}

TEST_F(DeterministicExecutionTest, TheRuntimeStatusRunsWithTheGivenStatus) {
  auto executed = run({"system.runtime_status"});
  ASSERT_TRUE(executed) << executed.error().diagnostic;
  ASSERT_EQ(executed->receipts.size(), 1u);
  EXPECT_EQ(executed->receipts[0].status, execution::receipts::NativeReceiptStatus::success);
  EXPECT_FALSE(executed->navigation_target);
}

TEST_F(DeterministicExecutionTest, RefusalsCarryTheirCodeAndStage) {
  struct Case {
    std::vector<std::string> ids;
    const char* code;
    const char* stage;
  };
  const Case cases[] = {
      {{"app.macos.list"}, "turn_capability_arguments_invalid", "execution"},
      {{"computer.observe"}, "turn_computer_execution_failed", "computer_use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids[0]);
    auto executed = run(c.ids);
    ASSERT_FALSE(executed);
    EXPECT_EQ(executed.error().code, c.code);
    EXPECT_EQ(executed.error().stage, c.stage);
  }
  break_tools_lock();
  auto refused = run({"app.chat.open"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "turn_runtime_unavailable");
  EXPECT_EQ(refused.error().stage, "tools");
}

}  // namespace
}  // namespace vask::turns::pipeline
