// A chat turn without tools answered on the device, end to end through the command driver: the
// user's model is a scripted fixture added through the picker, the turn is queued, and its answer
// streams, commits and replays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/gguf_fixtures.hpp"

namespace vask::lib::local_turn_test {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using test_support::ProgramSandbox;

constexpr std::string_view kScript = "Rayleigh scattering makes daytime skies look blue.";
// The model's one script: the capability selection's direct answer, which carries kScript.
constexpr std::string_view kSelectionAnswer =
    R"({"capabilityId":null,"finalResponse":"Rayleigh scattering makes daytime skies look blue."})";
constexpr std::string_view kFinished = "vask://queued-turn-finished";

using turn_session::call;
using turn_session::drive;
using turn_session::DriverRun;
using turn_session::ok;

struct LocalTurnSession : ::testing::Test {
  ProgramSandbox sandbox;
  std::string chat;

  void SetUp() override {
    test_support::ScriptedModelOptions options;
    // A chat-template model of the user's own, answered through its embedded template.
    options.vocabulary = test_support::FixtureVocabulary::qwen2;
    options.script = test_support::fixture_tokens(options.vocabulary, kSelectionAnswer);
    const fs::path model = test_support::write_scripted_model(sandbox.home(), "Tiny.gguf", options);
    const DriverRun setup = drive(
        sandbox,
        {call("accept_license"), call("add_local_model"),
         call("create_chat_session", {{"request", {{"operationId", "operation-chat"}}}})},
        {"--pick-file", model.string()});
    ASSERT_EQ(setup.answers.size(), 3u);
    ASSERT_EQ(ok(setup.answers[1]).value("state", ""), "ready") << setup.answers[1];
    chat = ok(setup.answers[2]).at("value").value("id", "");
    ASSERT_FALSE(chat.empty()) << setup.answers[2];
  }
};

TEST_F(LocalTurnSession, AQueuedTurnStreamsCommitsAndReplays) {
  const DriverRun run = drive(
      sandbox, {call("queue_turn", {{"sessionId", chat}, {"message", "Why is the sky blue?"}}),
                Json{{"await", kFinished}}, call("list_chat_messages", {{"sessionId", chat}}),
                call("list_activity_records"), call("get_model_usage_ledger")});
  ASSERT_EQ(run.answers.size(), 5u);
  std::string streamed;
  Json finished;
  for (const Json& event : run.events) {
    if (event.at("event") == "turn:response_delta") {
      streamed += event.at("payload").at("delta").get<std::string>();
    }
    if (event.at("event") == kFinished) finished = event.at("payload");
  }
  EXPECT_EQ(streamed, kScript);
  ASSERT_EQ(finished.value("status", ""), "completed") << finished;
  const Json& result = finished.at("result");
  const std::string turn_id = finished.at("turnId");
  EXPECT_EQ(result.at("replayed"), false);
  EXPECT_EQ(result.at("assistantMessage").at("content"), kScript);
  const Json& receipt = result.at("contentModelReceipt");
  EXPECT_EQ(receipt.at("kind"), "local");
  // The capability selection answered the turn directly, with no tool.
  const Json& completion =
      receipt.at("receipt").at("capabilitySelection").at("capabilitySelection").at(
          "contentModelReceipt");
  EXPECT_TRUE(completion.contains("outputTokens")) << completion;
  EXPECT_TRUE(result.at("trustedFactSetDigest").is_string());

  const Json messages = ok(run.answers[2]);
  ASSERT_EQ(messages.size(), 2u) << messages;
  EXPECT_EQ(messages[0].at("role"), "user");
  EXPECT_EQ(messages[1].at("role"), "assistant");
  EXPECT_EQ(messages[1].at("content"), kScript);
  EXPECT_EQ(messages[1].at("metadata").at("turnEvidence").at("contentModelReceipt"),
            foundation::read_json(foundation::canonical_json_string(receipt)).value());
  const Json activities = ok(run.answers[3]);
  ASSERT_EQ(activities.size(), 1u) << activities;
  EXPECT_EQ(activities[0].at("state"), "completed");
  const Json usage = ok(run.answers[4]);
  EXPECT_EQ(usage.at("totalLocalTurns"), 1) << usage;
  EXPECT_EQ(usage.at("localOutputTokens"), completion.at("outputTokens"));

  // The same request again is the committed result, without another completion; another prompt
  // under the turn id is refused.
  Json request = {{"operationId", "operation_" + turn_id},
                  {"turnId", turn_id},
                  {"sessionId", chat},
                  {"prompt", "Why is the sky blue?"}};
  Json conflicting = request;
  conflicting["prompt"] = "Why is grass green?";
  const DriverRun again = drive(sandbox, {call("submit_chat_turn", {{"request", request}}),
                                          call("submit_chat_turn", {{"request", conflicting}})});
  ASSERT_EQ(again.answers.size(), 2u);
  const Json replayed = ok(again.answers[0]);
  EXPECT_EQ(replayed.at("replayed"), true) << replayed;
  EXPECT_EQ(replayed.at("assistantMessage"), result.at("assistantMessage"));
  EXPECT_EQ(again.answers[1].at("error").at("code"), "turn_id_conflict") << again.answers[1];
  for (const Json& event : again.events) EXPECT_NE(event.at("event"), "turn:response_delta");
}

}  // namespace
}  // namespace vask::lib::local_turn_test
