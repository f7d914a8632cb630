// The reminders capabilities through the direct registry, run by the automation program against
// the desktop task lists on a private session bus (run_with_calendar_store.sh): each call resolved
// from a model's arguments, executed, verified and receipted.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "execution/apple_apps/resolver/resolve_apple_app_arguments.hpp"
#include "execution/apple_apps/runtime/apple_app_capabilities.hpp"
#include "execution/apple_apps/task_list_fixture.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "foundation/json_reader.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::runtime {
namespace {

using foundation::Json;
using receipts::NativeReceiptStatus;

class TaskListFixtures : public ::testing::Environment {
 public:
  void SetUp() override {
    test_support::write_local_task_list("errands", "Errands",
                                        test_support::vtodo("shared", "Post the letter"));
    test_support::write_local_task_list("home", "Home",
                                        test_support::vtodo("shared", "Water the plants"));
  }
};
const auto* const kFixtures = ::testing::AddGlobalTestEnvironment(new TaskListFixtures);

class ReminderReceipts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::in_calendar_store_harness())
        << "run through tests/support/run_with_calendar_store.sh";
    auto journal = idempotency::DurableEffectJournal::open(
                       idempotency::effect_journal_path(journal_folder_.path()))
                       .value();
    registry_ = std::make_unique<direct::DirectExecution>(
        direct::DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal))
            .value());
    const auto& home = stores_.path();
    ASSERT_TRUE(register_apple_app_capabilities(
        *registry_, {VASK_APPLE_AUTOMATION_PATH, home / "Maildir", "/usr/sbin/sendmail",
                     home / "Notes", home / "Pictures"}));
  }

  // Resolves and runs one call under a fresh idempotency key.
  direct::ExecutionResult run(const char* capability_id, const std::string& arguments) {
    const std::string action = "action-" + std::to_string(++calls_);
    auto call = resolver::resolve_apple_app_arguments(
        {"turn-1", action, "turn-1/" + action, std::nullopt}, capability_id,
        foundation::read_json(arguments).value());
    EXPECT_TRUE(call) << capability_id;
    if (!call) return {};
    routing::TurnExecutionContext context;
    context.decision = routing::testing::valid_decision();
    auto result = registry_->execute(routing::testing::valid_snapshot(), context, call->effect,
                                     call->arguments);
    EXPECT_TRUE(result) << result.error().message();
    return result ? std::move(*result) : direct::ExecutionResult{};
  }

  // The rows of a verified read of `list` whose completion is `completed` (JSON).
  Json read(const char* completed) {
    const auto result = run("apple.reminders.read",
                            std::string(R"({"list":"Errands","maxReminders":100,"completed":)") +
                                completed + "}");
    EXPECT_EQ(result.receipt.status, NativeReceiptStatus::success);
    return result.native_result ? result.native_result->at("reminders") : Json::array();
  }

  static bool holds(const Json& rows, const Json& row) {
    return std::ranges::find(rows, row) != rows.end();
  }

  static bool verified(const direct::ExecutionResult& result) {
    return result.receipt.status == NativeReceiptStatus::success &&
           result.receipt.postcondition_evidence &&
           result.receipt.postcondition_evidence->at("verified") == true;
  }

  test_support::TempDir journal_folder_;
  test_support::TempDir stores_;
  std::unique_ptr<direct::DirectExecution> registry_;
  int calls_ = 0;
};

TEST_F(ReminderReceipts, CreateReadCompleteAndDeleteEachLeaveAVerifiedReceipt) {
  const auto created =
      run("apple.reminders.create",
          R"({"list":"Errands","title":"Pay rent","dueLocalIso":"2024-02-29T23:59:59"})");
  ASSERT_TRUE(verified(created)) << created.receipt.failure_code.value_or("");
  const std::string uid = created.native_result->at("nativeOutcome").get<std::string>();
  const Json row = Json::array({uid, "Errands", "Pay rent", "", "2024-02-29T23:59:59", "false"});
  EXPECT_TRUE(holds(read("false"), row));

  const auto completed =
      run("apple.reminders.complete", R"({"reminderId":")" + uid + R"("})");
  ASSERT_TRUE(verified(completed)) << completed.receipt.failure_code.value_or("");
  EXPECT_EQ(completed.native_result->at("nativeOutcome"), uid);
  Json done = row;
  done[5] = "true";
  EXPECT_TRUE(holds(read("true"), done));
  EXPECT_FALSE(holds(read("false"), row));

  const auto deleted = run("apple.reminders.delete", R"({"reminderId":")" + uid + R"("})");
  ASSERT_TRUE(verified(deleted)) << deleted.receipt.failure_code.value_or("");
  EXPECT_FALSE(holds(read("null"), done));
}

TEST_F(ReminderReceipts, AUidInTwoListsFailsAndTheWriteIsFlaggedUnknown) {
  const auto result = run("apple.reminders.delete", R"({"reminderId":"shared"})");

  EXPECT_EQ(result.receipt.status, NativeReceiptStatus::unknown_outcome);
  EXPECT_EQ(result.receipt.failure_code, "apple_automation_execution_failed");
  EXPECT_EQ(read("null").size(), 1u);
}

}  // namespace
}  // namespace vask::execution::apple_apps::runtime
