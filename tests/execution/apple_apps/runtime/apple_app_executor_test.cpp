#include "execution/apple_apps/runtime/apple_app_executor.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "execution/effects/effect_descriptor.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/json_reader.hpp"
#include "support/shell_program.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::runtime {
namespace {

using namespace std::chrono_literals;
using foundation::Json;

Json json(std::string_view text) { return foundation::read_json(text).value(); }

const char* const kLookup =
    R"({"kind":"contactsLookup","query":"ann","maxResults":5,"fields":["email_addresses"]})";
const char* const kMailSend =
    R"({"kind":"mailSend","to":["ann@example.com"],"cc":[],"bcc":[],"subject":"Hi",)"
    R"("body":"Hello","binding":"b1"})";

arguments::ResolvedExecutionArguments arguments_of(std::string_view capability_id,
                                                   std::string_view record) {
  return {1, std::string(capability_id), "op", json(record)};
}

effects::EffectDescriptorV0 effect_of(std::string_view capability_id,
                                      std::string_view proposed_action_id = "a1") {
  effects::EffectDescriptorV0 effect;
  effect.capability_id = std::string(capability_id);
  effect.proposed_action_id = std::string(proposed_action_id);
  return effect;
}

// An executor whose automation program appends one line to `runs` per start and answers with
// one contact (a lookup) or a send's confirmation.
class ExecutorTest : public ::testing::Test {
 protected:
  AppleAppExecutor executor(std::string_view capability_id) {
    const auto program = test_support::write_shell_program(
        folder_.path(), "automation",
        "echo run >> '" + runs_.string() + "'\n"
        "if grep -q contactsLookup; then printf 'u1\\037Ann\\037\\037a@x\\037'; "
        "else printf 'ok\\037b1\\037<id@x>'; fi");
    return AppleAppExecutor(spec(capability_id).value(),
                            {program, folder_.path(), "/bin/false", folder_.path(), folder_.path()});
  }
  std::size_t run_count() const {
    std::ifstream file(runs_);
    std::size_t lines = 0;
    for (std::string line; std::getline(file, line);) ++lines;
    return lines;
  }
  test_support::TempDir folder_;
  std::filesystem::path runs_ = folder_.path() / "runs";
};

TEST(OperationLimitTest, OnlyTheBriefingsMailReadGetsFourHundredMilliseconds) {
  EXPECT_EQ(operation_limit("morning-briefing-mail"), 400ms);
  for (const char* other : {"Morning-briefing-mail", "morning-briefing-calendar", "", "a1"}) {
    EXPECT_EQ(operation_limit(other), 30s) << other;
  }
}

TEST_F(ExecutorTest, ARecordOfAnotherCapabilitysKindIsRefusedBeforeAnythingRuns) {
  const AppleAppExecutor read = executor("apple.mail.read");
  auto sent = read.execute(effect_of("apple.mail.read"), arguments_of("apple.mail.read", kMailSend));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), failure());
  auto unreadable = read.execute(effect_of("apple.mail.read"),
                                 arguments_of("apple.mail.read", R"({"mailbox":"INBOX"})"));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), failure());
  EXPECT_EQ(run_count(), 0u);

  auto send = executor("apple.mail.send")
                  .execute(effect_of("apple.mail.send"), arguments_of("apple.mail.send", kMailSend));
  ASSERT_TRUE(send) << send.error().code;
  EXPECT_EQ(send->at("binding"), "b1");
  EXPECT_EQ(run_count(), 1u);
}

TEST_F(ExecutorTest, ALookupReceiptKeepsAProjectionAndItsReplayLooksUpAgain) {
  const AppleAppExecutor lookup = executor("apple.contacts.lookup");
  const auto args = arguments_of("apple.contacts.lookup", kLookup);
  auto result = lookup.execute(effect_of("apple.contacts.lookup", "morning-briefing-mail"), args);
  ASSERT_TRUE(result) << result.error().code;

  receipts::NativeReceipt receipt;
  receipt.native_result = lookup.receipt_result(*result);
  EXPECT_EQ(*receipt.native_result,
            json(R"({"verified":true,"returnedCount":1,"bounded":true,"privateProjection":"local_only"})"));
  EXPECT_EQ(lookup.receipt_result(json(R"({"verified":true,"returnedCount":0})")),
            json(R"({"verified":true,"returnedCount":0,"bounded":null,"privateProjection":"local_only"})"));

  auto replayed = lookup.replay_verified(effect_of("apple.contacts.lookup"), args, receipt);
  ASSERT_TRUE(replayed && replayed->has_value());
  EXPECT_EQ(**replayed, *result);
  EXPECT_EQ(run_count(), 2u);

  auto foreign = lookup.replay_verified(effect_of("apple.contacts.lookup"),
                                        arguments_of("apple.contacts.lookup", kMailSend), receipt);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(), failure());
  EXPECT_EQ(run_count(), 2u);
}

TEST_F(ExecutorTest, AnotherCapabilitysReplayReturnsTheStoredResultWithoutRunning) {
  const AppleAppExecutor send = executor("apple.mail.send");
  const Json stored = json(R"({"backend":"applescript","verified":true,"binding":"b1"})");
  EXPECT_EQ(send.receipt_result(stored), stored);
  receipts::NativeReceipt receipt;
  receipt.native_result = stored;
  auto replayed = send.replay_verified(effect_of("apple.mail.send"),
                                       arguments_of("apple.mail.send", kMailSend), receipt);
  ASSERT_TRUE(replayed && replayed->has_value());
  EXPECT_EQ(**replayed, stored);
  EXPECT_EQ(run_count(), 0u);
}

TEST_F(ExecutorTest, ReconciliationRefusesAForeignNotesRecordAndLeavesTheRestOpen) {
  const receipts::NativeReceipt receipt;
  const auto notes = executor("apple.notes.create")
                         .reconcile_unknown(effect_of("apple.notes.create"),
                                            arguments_of("apple.notes.create", kMailSend), receipt);
  ASSERT_TRUE(std::holds_alternative<direct::ReconciliationError>(notes));
  EXPECT_EQ(std::get<direct::ReconciliationError>(notes).failure, failure());
  const auto send = executor("apple.mail.send")
                        .reconcile_unknown(effect_of("apple.mail.send"),
                                           arguments_of("apple.mail.send", kMailSend), receipt);
  EXPECT_TRUE(std::holds_alternative<direct::ReconciliationUnsupported>(send));
  EXPECT_EQ(run_count(), 0u);
}

}  // namespace
}  // namespace vask::execution::apple_apps::runtime
