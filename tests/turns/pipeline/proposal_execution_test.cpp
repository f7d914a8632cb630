#include "turns/pipeline/proposal_execution.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "turns/pipeline/tool_stage_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

using tool_stage_test::ToolStageFixture;
using ProposalExecutionTest = ToolStageFixture;

std::expected<std::vector<ExecutedToolProposal>, ChatTurnError> run_batch(
    ToolStageFixture& fixture, std::vector<tool_proposals::ResolvedToolProposal> batch,
    std::optional<foundation::CancellationToken> cancellation = std::nullopt) {
  return execute_resolved_tool_proposals(*fixture.runtime, fixture.snapshot, fixture.context,
                                         std::move(batch), cancellation, "turn-1");
}

TEST_F(ProposalExecutionTest, EntriesComeBackInOrderWithTheirResults) {
  auto executed = run_batch(*this, {write_call(0, "a.txt", "alpha"), read_call(1, "notes.txt")});
  ASSERT_TRUE(executed) << executed.error().diagnostic;
  ASSERT_EQ(executed->size(), 2u);
  EXPECT_EQ((*executed)[0].receipt.capability_id, "files.write");
  EXPECT_EQ((*executed)[1].receipt.capability_id, "files.read");
  for (const ExecutedToolProposal& entry : *executed) {
    EXPECT_EQ(entry.receipt.status, execution::receipts::NativeReceiptStatus::success);
    EXPECT_TRUE(entry.native_result);
  }
  EXPECT_EQ(home.read(home.home() / "Documents/a.txt"), "alpha");
  EXPECT_NE((*executed)[1].native_result->dump().find("first notes"), std::string::npos);
}

TEST_F(ProposalExecutionTest, AnEmptyBatchExecutesNothing) {
  auto executed = run_batch(*this, {});
  ASSERT_TRUE(executed);
  EXPECT_TRUE(executed->empty());
}

TEST_F(ProposalExecutionTest, TheFirstFailureEndsTheBatch) {
  auto tampered = write_call(1, "b.txt", "beta");
  tampered.arguments.value["content"] = "changed after resolution";
  auto executed = run_batch(
      *this, {write_call(0, "a.txt", "alpha"), std::move(tampered), write_call(2, "c.txt", "c")});
  ASSERT_FALSE(executed);
  EXPECT_EQ(executed.error().code, "turn_native_execution_failed");
  EXPECT_EQ(executed.error().stage, "execution");
  EXPECT_TRUE(std::filesystem::exists(home.home() / "Documents/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(home.home() / "Documents/b.txt"));
  EXPECT_FALSE(std::filesystem::exists(home.home() / "Documents/c.txt"));
}

TEST_F(ProposalExecutionTest, ARepeatedBatchReplaysItsReceiptsWithoutActingAgain) {
  auto first = run_batch(*this, {write_call(0, "a.txt", "alpha")});
  ASSERT_TRUE(first) << first.error().diagnostic;
  std::filesystem::remove(home.home() / "Documents/a.txt");
  auto again = run_batch(*this, {write_call(0, "a.txt", "alpha")});
  ASSERT_TRUE(again) << again.error().diagnostic;
  EXPECT_EQ((*again)[0].receipt, (*first)[0].receipt);
  EXPECT_FALSE(std::filesystem::exists(home.home() / "Documents/a.txt"));
}

TEST_F(ProposalExecutionTest, ACancelledTurnExecutesNothing) {
  foundation::CancellationToken token;
  token.cancel();
  auto executed = run_batch(*this, {write_call(0, "a.txt", "alpha")}, token);
  ASSERT_FALSE(executed);
  EXPECT_EQ(executed.error().code, "turn_cancelled");
  EXPECT_EQ(executed.error().stage, "execution");
  EXPECT_FALSE(std::filesystem::exists(home.home() / "Documents/a.txt"));
}

TEST_F(ProposalExecutionTest, ABrokenToolsLockRefusesTheBatchBeforeAnythingRuns) {
  break_tools_lock();
  auto executed = run_batch(*this, {write_call(0, "a.txt", "alpha")});
  ASSERT_FALSE(executed);
  EXPECT_EQ(executed.error().code, "turn_runtime_unavailable");
  EXPECT_EQ(executed.error().stage, "tools");
  EXPECT_EQ(executed.error().diagnostic, "tools runtime lock is unavailable");
  EXPECT_FALSE(std::filesystem::exists(home.home() / "Documents/a.txt"));
}

}  // namespace
}  // namespace vask::turns::pipeline
