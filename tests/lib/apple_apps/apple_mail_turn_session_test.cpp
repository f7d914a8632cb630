// Apple-app chat turns end to end through the command driver on a chat bound to a loopback cloud
// provider, on a private bus whose address book holds the .vcf fixtures
// (tests/support/run_with_calendar_store.sh): an untagged turn's first call is the capability
// selection, its mail draft to an address and a contact name leaves one verified draft in the
// data root's Maildir, and submitting the same turn again replays it without writing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cloud_transport/loopback_provider.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/address_book_fixture.hpp"
#include "support/calendar_store_fixture.hpp"
#include "support/loopback_server.hpp"
#include "support/maildir_fixture.hpp"

namespace vask::apple_mail_turn_test {
namespace {

using namespace lib::turn_session;

constexpr std::string_view kModel = "loop-model";
constexpr std::string_view kAnswer = "Your draft to Ann and Bob is ready in Mail.";

test_support::ScriptedReply streamed_reply(const Json& content) {
  return cloud_transport::testing::chat_completion_deltas(foundation::write_compact_json(content),
                                                          16);
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files.push_back(entry.path());
  }
  return files;
}

class AppleMailTurnSession : public ::testing::Test {
 protected:
  // The address book must exist before the store's registry first starts, which this does.
  static void SetUpTestSuite() { test_support::write_fixture_address_book(); }
};

TEST_F(AppleMailTurnSession, AnUntaggedTurnDraftsOneVerifiedMailAndItsReplayWritesNothing) {
  ASSERT_TRUE(test_support::in_calendar_store_harness())
      << "run through tests/support/run_with_calendar_store.sh";
  test_support::ProgramSandbox sandbox;
  test_support::LoopbackServer server;
  const std::string chat = prepare_cloud_chat(sandbox, server, kModel).second;
  ASSERT_FALSE(chat.empty());
  // With an isolated data root the mail root is its Maildir: one Maildir++ account.
  const std::filesystem::path mail_root = sandbox.data_root() / "Maildir";
  test_support::make_maildir(mail_root);

  const std::size_t requests_before = server.request_count();
  server.serve_in_turn(
      "/v1/chat/completions",
      {streamed_reply({{"nativeCapabilityId", "apple.mail.draft"}}),
       streamed_reply({{"to", {"ann@example.com", "Bob"}},
                       {"subject", "Lunch on Friday"},
                       {"body", "Shall we meet at noon?"}}),
       streamed_reply({{"finalResponse", kAnswer}, {"evidenceDisposition", "complete"}})});
  const DriverRun run = drive(
      sandbox, {call("queue_turn", {{"sessionId", chat},
                                    {"message", "Draft an email to ann@example.com and Bob "
                                                "asking to meet for lunch on Friday at noon."}}),
                await_event(kQueuedTurnFinished)});
  const Json finished = finished_payload(run.events);
  ASSERT_EQ(finished.value("status", ""), "completed") << finished;

  // The first request is the selection, offering the Apple capabilities.
  ASSERT_GT(server.request_count(), requests_before);
  const std::string selection = server.requests()[requests_before].body;
  EXPECT_NE(selection.find("apple.mail.draft"), std::string::npos);
  EXPECT_NE(selection.find("apple.calendar.read"), std::string::npos);

  const Json& result = finished.at("result");
  ASSERT_EQ(result.at("nativeReceipts").size(), 1u) << result;
  const Json& receipt = result.at("nativeReceipts")[0];
  EXPECT_EQ(receipt.at("capabilityId"), "apple.mail.draft");
  EXPECT_EQ(receipt.at("status"), "success") << receipt;
  EXPECT_EQ(receipt.at("nativeResult").at("verified"), true) << receipt;

  const auto drafts = files_in(mail_root / ".Drafts" / "cur");
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_TRUE(drafts[0].filename().string().ends_with(":2,D")) << drafts[0];
  const std::string draft = test_support::read_text_file(drafts[0]);
  EXPECT_NE(draft.find("ann@example.com"), std::string::npos) << draft;
  EXPECT_NE(draft.find("bob@example.com"), std::string::npos) << draft;
  EXPECT_NE(draft.find("Lunch on Friday"), std::string::npos) << draft;

  // The same turn again is its committed result: no provider call, no second draft.
  const std::size_t requests_after = server.request_count();
  const std::string turn_id = finished.at("turnId");
  const DriverRun again = drive(
      sandbox, {call("submit_chat_turn", {{"request",
                                           {{"operationId", "operation_" + turn_id},
                                            {"turnId", turn_id},
                                            {"sessionId", chat},
                                            {"prompt", "Draft an email to ann@example.com and "
                                                       "Bob asking to meet for lunch on Friday "
                                                       "at noon."}}}})});
  ASSERT_EQ(again.answers.size(), 1u);
  const Json replayed = ok(again.answers[0]);
  EXPECT_EQ(replayed.at("replayed"), true) << replayed;
  EXPECT_EQ(replayed.at("nativeReceipts"), result.at("nativeReceipts"));
  EXPECT_EQ(server.request_count(), requests_after);
  EXPECT_EQ(files_in(mail_root / ".Drafts" / "cur").size(), 1u);
  EXPECT_TRUE(files_in(mail_root / ".Drafts" / "new").empty());
}

}  // namespace
}  // namespace vask::apple_mail_turn_test
