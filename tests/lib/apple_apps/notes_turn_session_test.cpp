// A chat turn tagged "memo" through the command driver on a chat bound to a loopback cloud
// provider: the note is created in stages in the data root's notes store, its receipt verified,
// and the same turn again replays without a second note.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cloud_transport/loopback_provider.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/loopback_server.hpp"

namespace vask::notes_turn_test {
namespace {

using namespace lib::turn_session;

constexpr std::string_view kModel = "loop-model";
constexpr std::string_view kAnswer = "I saved your packing list in Notes.";
constexpr std::string_view kPrompt = "Make a note titled Packing list: tent and stove.";

test_support::ScriptedReply streamed_reply(const Json& content) {
  return cloud_transport::testing::chat_completion_deltas(foundation::write_compact_json(content),
                                                          16);
}

std::vector<std::filesystem::path> notes_under(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> notes;
  if (!std::filesystem::exists(root)) return notes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) notes.push_back(entry.path());
  }
  return notes;
}

// The lines of `text` that start with `prefix`, in order.
std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : test_support::split_lines(text)) {
    if (line.starts_with(prefix)) lines.push_back(line);
  }
  return lines;
}

TEST(NotesTurnSession, AMemoTaggedTurnCreatesOneVerifiedNoteAndItsReplayWritesNothing) {
  test_support::ProgramSandbox sandbox;
  test_support::LoopbackServer server;
  const std::string chat = prepare_cloud_chat(sandbox, server, kModel).second;
  ASSERT_FALSE(chat.empty());
  const DriverRun tags = drive(sandbox, {call("list_explicit_tags", {{"sessionId", chat}})});
  ASSERT_EQ(tags.answers.size(), 1u);
  const std::string registry_digest = ok(tags.answers[0]).value("registryDigest", "");

  server.serve_in_turn(
      "/v1/chat/completions",
      {streamed_reply({{"primaryCapabilityId", "apple.notes.create"},
                       {"initialArguments", {{"title", "Packing list"}, {"body", "tent and stove"}}},
                       {"requestedStructure", nullptr},
                       {"responseShape", nullptr}}),
       streamed_reply({{"finalResponse", kAnswer}, {"evidenceDisposition", "complete"}})});
  const DriverRun run =
      drive(sandbox, {call("queue_turn", {{"sessionId", chat},
                                          {"message", kPrompt},
                                          {"explicitTagBinding",
                                           {{"schemaVersion", 1},
                                            {"tags", {"memo"}},
                                            {"source", "user_explicit"},
                                            {"registryDigest", registry_digest}}}}),
                      await_event(kQueuedTurnFinished)});
  const Json finished = finished_payload(run.events);
  ASSERT_EQ(finished.value("status", ""), "completed") << finished << run.standard_error;
  const Json& result = finished.at("result");
  ASSERT_EQ(result.at("nativeReceipts").size(), 1u) << result;
  const Json& receipt = result.at("nativeReceipts")[0];
  EXPECT_EQ(receipt.at("capabilityId"), "apple.notes.create");
  EXPECT_EQ(receipt.at("status"), "success") << receipt;
  EXPECT_EQ(receipt.at("nativeResult").at("verified"), true) << receipt;

  const std::filesystem::path notes_root = sandbox.data_root() / "Notes";
  const auto notes = notes_under(notes_root);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].parent_path(), notes_root / "Local" / "Notes");
  EXPECT_EQ(test_support::read_text_file(notes[0]), "Packing list\ntent and stove");
  EXPECT_EQ(receipt.at("nativeResult").at("nativeOutcome"), notes[0].filename().string());
  EXPECT_EQ(lines_starting(run.standard_error, "VASK_APPLE_NOTES_STAGE"),
            (std::vector<std::string>{
                "VASK_APPLE_NOTES_STAGE stage=permission_preflight status=started",
                "VASK_APPLE_NOTES_STAGE stage=note_creation_request status=started",
                "VASK_APPLE_NOTES_STAGE stage=native_identifier_capture status=complete",
                "VASK_APPLE_NOTES_STAGE stage=post_create_readback status=complete",
                "VASK_APPLE_NOTES_STAGE stage=normalized_comparison status=verified"}));

  // The same turn again is its committed result: no provider call, no second note.
  const std::size_t requests_after = server.request_count();
  const std::string turn_id = finished.at("turnId");
  const DriverRun again = drive(
      sandbox, {call("submit_chat_turn", {{"request",
                                           {{"operationId", "operation_" + turn_id},
                                            {"turnId", turn_id},
                                            {"sessionId", chat},
                                            {"prompt", kPrompt},
                                            {"explicitTagBinding",
                                             {{"schemaVersion", 1},
                                              {"tags", {"memo"}},
                                              {"source", "user_explicit"},
                                              {"registryDigest", registry_digest}}}}}})});
  ASSERT_EQ(again.answers.size(), 1u);
  const Json replayed = ok(again.answers[0]);
  EXPECT_EQ(replayed.value("replayed", false), true) << replayed;
  EXPECT_EQ(server.request_count(), requests_after);
  EXPECT_EQ(notes_under(notes_root).size(), 1u);
  EXPECT_TRUE(lines_starting(again.standard_error, "VASK_APPLE_NOTES_STAGE").empty());
}

}  // namespace
}  // namespace vask::notes_turn_test
