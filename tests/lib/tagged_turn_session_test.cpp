// A chat turn the user tagged with a built-in tag, end to end through the command driver on a
// chat bound to a loopback cloud provider: the provider picks the tagged capability and its
// arguments, the file is read without asking it again, and its answer is committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cloud_transport/loopback_provider.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/gguf_fixtures.hpp"
#include "support/loopback_server.hpp"

namespace vask::tagged_turn_test {
namespace {

namespace fs = std::filesystem;
using namespace lib::turn_session;

constexpr std::string_view kCompletionsPath = "/v1/chat/completions";
constexpr std::string_view kModel = "loop-model";
constexpr std::string_view kAnswer = "Your notes say the launch moved to Friday.";

test_support::ScriptedReply streamed_reply(const Json& content) {
  const std::string text = foundation::write_compact_json(content);
  return cloud_transport::testing::chat_completion_deltas(text, 16);
}

struct TaggedTurnSession : ::testing::Test {
  ProgramSandbox sandbox;
  test_support::LoopbackServer server;
  std::string chat;
  std::string registry_digest;
  fs::path notes;

  void SetUp() override {
    chat = prepare_cloud_chat(sandbox, server, kModel).second;
    ASSERT_FALSE(chat.empty());
    const DriverRun tags = drive(sandbox, {call("list_explicit_tags", {{"sessionId", chat}})});
    ASSERT_EQ(tags.answers.size(), 1u);
    registry_digest = ok(tags.answers[0]).value("registryDigest", "");
    ASSERT_FALSE(registry_digest.empty()) << tags.answers[0];

    fs::create_directories(sandbox.home() / "Documents");
    notes = sandbox.home() / "Documents" / "notes.txt";
    std::ofstream(notes) << "Launch moved to Friday.\n";
  }

  Json binding(std::vector<std::string> tags) const {
    return {{"schemaVersion", 1},
            {"tags", std::move(tags)},
            {"source", "user_explicit"},
            {"registryDigest", registry_digest}};
  }
};

TEST_F(TaggedTurnSession, AFilesTaggedTurnReadsTheFileOnceAndCommitsTheAnswer) {
  const std::string prompt = "Summarise " + notes.string();
  server.serve_in_turn(
      std::string(kCompletionsPath),
      {streamed_reply({{"primaryCapabilityId", "files.read"},
                       {"initialArguments", {{"exactPath", notes.string()}}},
                       {"requestedStructure", nullptr},
                       {"responseShape", nullptr}}),
       streamed_reply({{"finalResponse", kAnswer},
                       {"evidenceDisposition", "complete"},
                       {"followUpSuggestions", {"When is the launch?", "Who moved it?"}}})});
  const std::size_t requests_before = server.request_count();
  const DriverRun run = drive(
      sandbox, {call("queue_turn", {{"sessionId", chat},
                                    {"message", prompt},
                                    {"explicitTagBinding", binding({"files"})}}),
                await_event(kQueuedTurnFinished),
                call("list_chat_messages", {{"sessionId", chat}})});
  ASSERT_EQ(run.answers.size(), 3u) << run.answers[0];
  // One call chose the capability and wrote its arguments; the second answered.
  EXPECT_EQ(server.request_count(), requests_before + 2);

  const Json finished = finished_payload(run.events);
  ASSERT_EQ(finished.value("status", ""), "completed") << finished;
  const Json& result = finished.at("result");
  EXPECT_EQ(result.at("assistantMessage").at("content"), kAnswer);
  const Json& receipts = result.at("contentModelReceipt").at("receipt");
  EXPECT_TRUE(receipts.contains("capabilitySelection")) << receipts;
  EXPECT_EQ(receipts.at("atomicExecution").at("toolTicks"), 1) << receipts;
  EXPECT_EQ(result.at("turnPlan").at("requiredCapabilityIds"), Json::array({"files.read"}));
  EXPECT_EQ(result.at("explicitTagBinding").at("tags"), Json::array({"files"}));
  ASSERT_EQ(result.at("nativeReceipts").size(), 1u);
  EXPECT_EQ(result.at("nativeReceipts")[0].at("capabilityId"), "files.read");

  const Json messages = ok(run.answers[2]);
  ASSERT_EQ(messages.size(), 2u) << messages;
  EXPECT_EQ(messages[0].at("content"), prompt);
  EXPECT_EQ(messages[1].at("content"), kAnswer);
  const Json& evidence = messages[1].at("metadata").at("turnEvidence");
  const Json& bound = result.at("explicitTagBinding");
  EXPECT_EQ(evidence.at("explicitTagBinding"),
            foundation::read_json(foundation::canonical_json_string(bound)).value());

  // The selection call was offered the files tag's capabilities only.
  const Json selection = foundation::read_json(server.requests()[requests_before].body).value();
  const std::string sent = selection.dump();
  EXPECT_NE(sent.find("files.read"), std::string::npos);
  EXPECT_EQ(sent.find("files.write"), std::string::npos);
}

// A turn that failed after its routing was accepted starts again from the work plan it stored:
// sent again, it reads the file and answers without asking the provider to choose a second time
// (a second choice, however alike, could differ from the accepted one in its exact text).
TEST_F(TaggedTurnSession, AFilesTurnWhoseAnswerCallFailedCompletesWhenSentAgain) {
  const std::string prompt = "Summarise " + notes.string();
  test_support::ScriptedReply unavailable;
  unavailable.status = 503;
  unavailable.pieces = {R"({"error":{"message":"overloaded"}})"};
  // Every call after the failed one gets the answer, which is no work plan.
  server.serve_in_turn(
      std::string(kCompletionsPath),
      {streamed_reply({{"primaryCapabilityId", "files.read"},
                       {"initialArguments", {{"exactPath", notes.string()}}},
                       {"requestedStructure", nullptr},
                       {"responseShape", nullptr}}),
       unavailable,
       streamed_reply({{"finalResponse", kAnswer},
                       {"evidenceDisposition", "complete"},
                       {"followUpSuggestions", {"When is the launch?", "Who moved it?"}}})});
  const Json request = {{"operationId", "operation_turn_tagged_1"},
                        {"turnId", "turn_tagged_1"},
                        {"sessionId", chat},
                        {"prompt", prompt},
                        {"explicitTagBinding", binding({"files"})}};
  const std::size_t requests_before = server.request_count();
  const DriverRun first = drive(sandbox, {call("submit_chat_turn", {{"request", request}})});
  ASSERT_EQ(first.answers.size(), 1u);
  ASSERT_TRUE(first.answers[0].contains("error")) << first.answers[0];
  ASSERT_EQ(server.request_count(), requests_before + 2);

  const DriverRun again = drive(sandbox, {call("submit_chat_turn", {{"request", request}}),
                                          call("list_chat_messages", {{"sessionId", chat}})});
  ASSERT_EQ(again.answers.size(), 2u);
  const Json result = ok(again.answers[0]);
  ASSERT_TRUE(result.contains("assistantMessage")) << again.answers[0];
  EXPECT_EQ(result.at("assistantMessage").at("content"), kAnswer);
  EXPECT_EQ(result.at("turnPlan").at("requiredCapabilityIds"), Json::array({"files.read"}));
  EXPECT_EQ(server.request_count(), requests_before + 3);
  const Json messages = ok(again.answers[1]);
  ASSERT_EQ(messages.size(), 2u) << messages;
  EXPECT_EQ(messages[0].at("content"), prompt);
  EXPECT_EQ(messages[1].at("content"), kAnswer);
}

TEST_F(TaggedTurnSession, RefusedTagsEndTheTurnBeforeAnyProviderCall) {
  const std::size_t requests_before = server.request_count();
  Json stale = binding({"files"});
  stale["registryDigest"] = std::string(64, 'a');
  struct Case {
    Json binding;
    std::string code;
  };
  const Case cases[] = {
      {stale, "explicit_tag_registry_digest_mismatch"},
      {binding({"shortcuts"}), "explicit_tag_capability_unavailable"},
      {binding({"drive"}), "explicit_tag_capability_unavailable"},
  };
  for (const Case& c : cases) {
    const DriverRun run = drive(
        sandbox, {call("queue_turn", {{"sessionId", chat},
                                      {"message", "Look at " + notes.string()},
                                      {"explicitTagBinding", c.binding}}),
                  await_event(kQueuedTurnFinished),
                  call("list_chat_messages", {{"sessionId", chat}})});
    const Json finished = finished_payload(run.events);
    EXPECT_EQ(finished.value("status", ""), "failed") << finished;
    EXPECT_EQ(finished.at("error").value("code", ""), c.code) << finished;
    EXPECT_EQ(finished.at("error").value("stage", ""), "explicit_tag_validation") << finished;
    // The user's message stays for a retry; nothing answered it.
    const Json messages = ok(run.answers.back());
    ASSERT_FALSE(messages.empty()) << messages;
    EXPECT_EQ(messages.back().at("role"), "user");
  }
  EXPECT_EQ(server.request_count(), requests_before);
}

}  // namespace
}  // namespace vask::tagged_turn_test
