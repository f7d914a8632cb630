#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "execution/direct/direct_fixture.hpp"
#include "foundation/child_process.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::direct {
namespace {

using idempotency::EffectJournalState;
using namespace testing;

// A helper process reserves the call and is killed while its executor runs; this process then
// reopens the journal and repeats the call: never "in flight", never a second execution.
TEST(CrashRecoveryTest, CallKilledMidExecutionIsReconciledOrLeftForReview) {
  for (const auto& c : abandoned_reconciliations()) {
    SCOPED_TRACE(c.name);
    test_support::TempDir root;
    foundation::ChildProcessCommand command;
    command.program = VASK_DIRECT_CRASH_HELPER_PATH;
    command.arguments = {root.path().string()};
    auto child = foundation::ChildProcess::start(command);
    ASSERT_TRUE(child) << child.error().message;
    auto line = child->read_line(std::chrono::seconds(30));
    ASSERT_TRUE(line) << line.error().message;
    ASSERT_EQ(*line, std::optional<std::string>("blocked")) << child->standard_error();
    child->kill();
    const NoteCall call = note_call();
    ASSERT_EQ(stored_record(root.path(), call.effect.idempotency_key).state,
              EffectJournalState::reserved);

    auto executor = std::make_shared<FakeExecutor>();
    executor->set_script({.reconcile = c.reconcile});
    DirectExecution direct = note_registry(root.path(), executor, std::make_shared<FakeVerifier>());
    auto result = run(direct, call);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(result->replayed);
    EXPECT_EQ(result->receipt.status, c.status);
    EXPECT_EQ(result->receipt.retry_state, c.retry_state);
    EXPECT_EQ(executor->executions(), 0);
    EXPECT_EQ(executor->reconciliations(), 1);
    EXPECT_EQ(stored_record(root.path(), call.effect.idempotency_key).state, c.state);
  }
}

}  // namespace
}  // namespace vask::execution::direct
