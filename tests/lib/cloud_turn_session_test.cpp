// A chat turn without tools answered by a custom cloud provider, end to end through the command
// driver: the provider is a loopback server whose answer envelope arrives split inside its
// escapes, and the turn streams only the decoded answer, commits it and replays it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/gguf_fixtures.hpp"
#include "support/loopback_server.hpp"

namespace vask::lib::cloud_turn_test {
namespace {

namespace fs = std::filesystem;
using namespace turn_session;

constexpr std::string_view kFinished = kQueuedTurnFinished;
constexpr std::string_view kCompletionsPath = "/v1/chat/completions";
constexpr std::string_view kModel = "loop-model";
// The envelope as the provider writes it, cut inside the escaped quote, inside the line break
// and inside the \u escape of "é".
const std::vector<std::string> kEnvelopeChunks = {
    R"({"finalResponse":"Short waves scatter \)",
    R"("most\".\)",
    R"(nCaf\u0)",
    R"(0e9 skies look blue.","followUpSuggestions":["Why are sunsets red?",)",
    R"("What is Rayleigh scattering?"]})"};
constexpr std::string_view kAnswer = "Short waves scatter \"most\".\nCaf\xC3\xA9 skies look blue.";

// `chunks` as an OpenAI-style event stream, with the provider's token counts at the end.
test_support::ScriptedReply streamed_envelope(const std::vector<std::string>& chunks = kEnvelopeChunks) {
  std::vector<std::string> events;
  for (const std::string& chunk : chunks) {
    events.push_back(foundation::write_compact_json(
        Json{{"choices", {{{"delta", {{"content", chunk}}}}}}}));
  }
  events.push_back(R"({"choices":[{"delta":{},"finish_reason":"stop"}]})");
  events.push_back(R"({"choices":[],"usage":{"prompt_tokens":42,"completion_tokens":17}})");
  events.push_back("[DONE]");
  test_support::ScriptedReply reply;
  reply.stream = true;
  reply.content_type = "text/event-stream";
  reply.pieces = test_support::sse_events(events);
  return reply;
}

struct CloudTurnSession : ::testing::Test {
  ProgramSandbox sandbox;
  test_support::LoopbackServer server;
  std::string provider;
  std::string chat;

  void SetUp() override {
    std::tie(provider, chat) = prepare_cloud_chat(sandbox, server, kModel);
    ASSERT_FALSE(chat.empty());
    server.serve(std::string(kCompletionsPath), streamed_envelope());
  }
};

TEST_F(CloudTurnSession, TheDecodedAnswerStreamsCommitsAndReplays) {
  const std::size_t requests_before = server.request_count();
  const DriverRun run = drive(
      sandbox, {call("queue_turn", {{"sessionId", chat}, {"message", "Why is the sky blue?"}}),
                Json{{"await", kFinished}}, call("list_chat_messages", {{"sessionId", chat}}),
                call("get_model_usage_ledger")});
  ASSERT_EQ(run.answers.size(), 4u);
  EXPECT_EQ(server.request_count(), requests_before + 1);
  std::string streamed;
  Json finished;
  for (const Json& event : run.events) {
    if (event.at("event") == "turn:response_delta") {
      const Json& payload = event.at("payload");
      streamed += payload.at("delta").get<std::string>();
      EXPECT_EQ(payload.at("responseModelProvenance").value("providerId", ""), provider);
    }
    if (event.at("event") == kFinished) finished = event.at("payload");
  }
  EXPECT_EQ(streamed, kAnswer);
  ASSERT_EQ(finished.value("status", ""), "completed") << finished;
  const Json& result = finished.at("result");
  const std::string turn_id = finished.at("turnId");
  EXPECT_EQ(result.at("assistantMessage").at("content"), kAnswer);
  const Json& receipt = result.at("contentModelReceipt");
  EXPECT_EQ(receipt.at("kind"), "cloud");
  EXPECT_EQ(receipt.at("providerId"), provider);
  EXPECT_EQ(receipt.at("modelId"), kModel);
  // The capability selection answered the turn directly, with no tool.
  const Json& completion =
      receipt.at("receipt").at("capabilitySelection").at("capabilitySelection").at(
          "contentModelReceipt");
  EXPECT_EQ(completion.at("structuredOutput").at("adapter").is_string(), true) << completion;
  EXPECT_TRUE(receipt.at("receipt").contains("acceptedTurnPlan"));

  // The provider was asked for the envelope: the selection contract describes it.
  const Json body = foundation::read_json(server.requests().back().body).value();
  EXPECT_EQ(body.at("model"), kModel);
  bool described = false;
  for (const Json& message : body.at("messages")) {
    auto contract = foundation::read_json(message.at("content").get<std::string>());
    if (contract && contract->is_object() && contract->contains("contract")) {
      described = contract->contains("outputSchema");
    }
  }
  EXPECT_TRUE(described) << body;

  const Json messages = ok(run.answers[2]);
  ASSERT_EQ(messages.size(), 2u) << messages;
  EXPECT_EQ(messages[1].at("role"), "assistant");
  EXPECT_EQ(messages[1].at("content"), kAnswer);
  EXPECT_EQ(messages[1].at("providerId"), provider);
  EXPECT_EQ(messages[1].at("metadata").at("followUpSuggestions"),
            Json({"Why are sunsets red?", "What is Rayleigh scattering?"}));
  EXPECT_EQ(messages[1].at("metadata").at("turnEvidence").at("contentModelReceipt"),
            foundation::read_json(foundation::canonical_json_string(receipt)).value());
  const Json usage = ok(run.answers[3]);
  EXPECT_EQ(usage.at("totalCloudTurns"), 1) << usage;
  EXPECT_EQ(usage.at("cloudInputTokens"), 42) << usage;
  EXPECT_EQ(usage.at("cloudOutputTokens"), 17) << usage;

  // The same request again is the committed result, without another provider call.
  const Json request = {{"operationId", "operation_" + turn_id},
                        {"turnId", turn_id},
                        {"sessionId", chat},
                        {"prompt", "Why is the sky blue?"}};
  const DriverRun again = drive(sandbox, {call("submit_chat_turn", {{"request", request}})});
  ASSERT_EQ(again.answers.size(), 1u);
  const Json replayed = ok(again.answers[0]);
  EXPECT_EQ(replayed.at("replayed"), true) << replayed;
  EXPECT_EQ(replayed.at("assistantMessage"), result.at("assistantMessage"));
  EXPECT_EQ(server.request_count(), requests_before + 1);
}

Json turn_request(const std::string& chat, const std::string& turn_id) {
  return {{"request",
           {{"operationId", "operation_" + turn_id},
            {"turnId", turn_id},
            {"sessionId", chat},
            {"prompt", "Why is the sky blue?"}}}};
}

TEST_F(CloudTurnSession, UnusableAnswersFailWithTheirCodesAndCommitNothing) {
  test_support::ScriptedReply cut = streamed_envelope();
  cut.cut_after = 2;
  test_support::ScriptedReply rejected;
  rejected.status = 401;
  rejected.pieces = {R"({"error":{"message":"bad key"}})"};
  server.serve_in_turn(
      std::string(kCompletionsPath),
      {cut, streamed_envelope(), streamed_envelope({"Sure! The sky is blue."}),
       streamed_envelope({R"({"finalResponse":"  ","followUpSuggestions":["a","b"]})"}),
       rejected});
  // Each answer is the turn's first call, the capability selection.
  struct Case {
    std::string turn_id;
    std::string code;
    std::string stage;
    std::string diagnostic;
  };
  const Case cases[] = {
      {"turn_prose_1", "turn_capability_selection_schema_invalid", "routing",
       "the model selection is not a JSON object"},
      {"turn_blank_1", "turn_capability_selection_output_kind_invalid", "routing",
       "the capability selector returned no recognized output kind; response shape: null"},
      {"turn_rejected_1", "turn_cloud_tool_proposal_failed", "tool_proposal",
       "provider returned HTTP 401: bad key"},
  };
  // The cut request fails and, sent again, reuses its stored user message and completes.
  std::vector<Json> lines = {call("submit_chat_turn", turn_request(chat, "turn_cut_1")),
                             call("submit_chat_turn", turn_request(chat, "turn_cut_1"))};
  for (const Case& c : cases) {
    lines.push_back(call("submit_chat_turn", turn_request(chat, c.turn_id)));
  }
  lines.push_back(call("list_chat_messages", {{"sessionId", chat}}));
  const DriverRun run = drive(sandbox, lines);
  ASSERT_EQ(run.answers.size(), std::size(cases) + 3);

  const Json& cut_error = run.answers[0].at("error");
  EXPECT_EQ(cut_error.value("code", ""), "turn_cloud_tool_proposal_failed") << cut_error;
  EXPECT_EQ(cut_error.value("stage", ""), "tool_proposal");
  std::string shown_before_cut;
  for (const Json& event : run.events) {
    if (event.at("event") == "turn:response_delta") {
      shown_before_cut += event.at("payload").at("delta").get<std::string>();
      if (shown_before_cut == "Short waves scatter \"most\".") break;
    }
  }
  EXPECT_EQ(shown_before_cut, "Short waves scatter \"most\".");
  EXPECT_EQ(ok(run.answers[1]).at("assistantMessage").at("content"), kAnswer) << run.answers[1];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Json& error = run.answers[i + 2].at("error");
    EXPECT_EQ(error.value("code", ""), cases[i].code) << cases[i].turn_id << ": " << error;
    EXPECT_EQ(error.value("stage", ""), cases[i].stage) << cases[i].turn_id;
    EXPECT_EQ(error.value("diagnostic", ""), cases[i].diagnostic) << cases[i].turn_id;
  }
  // One user message per request, and the only answer is the completed one.
  const Json messages = ok(run.answers.back());
  ASSERT_EQ(messages.size(), std::size(cases) + 2) << messages;
  std::size_t answers = 0;
  for (const Json& message : messages) {
    if (message.at("role") == "assistant") {
      ++answers;
      EXPECT_EQ(message.at("turnId"), "turn_cut_1");
    }
  }
  EXPECT_EQ(answers, 1u);
}

// The fixture's user added no GGUF file: the connected provider alone completes setup, and only
// the turns that need the on-device models are refused.
TEST_F(CloudTurnSession, WithoutAnOnDeviceModelSetupCompletesAndOnlyOnDeviceTurnsAreRefused) {
  const DriverRun setup = drive(
      sandbox, {call("get_setup_state"), call("list_explicit_tags", {{"sessionId", chat}}),
                call("create_chat_session", {{"request", {{"operationId", "operation-local"}}}})});
  ASSERT_EQ(setup.answers.size(), 3u);
  const Json state = ok(setup.answers[0]);
  EXPECT_EQ(state.at("completed"), true) << state;
  EXPECT_EQ(state.at("assistantModelReady"), false) << state;
  const std::string digest = ok(setup.answers[1]).value("registryDigest", "");
  const std::string local_chat = ok(setup.answers[2]).at("value").value("id", "");
  ASSERT_FALSE(local_chat.empty()) << setup.answers[2];

  Json contact = turn_request(chat, "turn_contact_1");
  contact["request"]["explicitTagBinding"] = {{"schemaVersion", 1},
                                              {"tags", {"contact"}},
                                              {"source", "user_explicit"},
                                              {"registryDigest", digest}};
  const DriverRun run =
      drive(sandbox, {call("submit_chat_turn", turn_request(local_chat, "turn_local_1")),
                      call("submit_chat_turn", contact),
                      call("submit_chat_turn", turn_request(chat, "turn_cloud_1"))});
  ASSERT_EQ(run.answers.size(), 3u);
  EXPECT_EQ(run.answers[0].at("error").value("code", ""), "turn_setup_incomplete")
      << run.answers[0];
  EXPECT_EQ(run.answers[1].at("error").value("code", ""), "turn_contact_local_model_unavailable")
      << run.answers[1];
  EXPECT_EQ(ok(run.answers[2]).at("assistantMessage").at("content"), kAnswer) << run.answers[2];

  for (const fs::path& root : {sandbox.home(), sandbox.data_root()}) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      EXPECT_NE(entry.path().extension(), ".gguf") << entry.path();
    }
  }
}

TEST_F(CloudTurnSession, CancellingDuringTheStreamEndsTheTurnWithoutAnAnswer) {
  // The stream shows its first piece, then stalls until the test ends.
  auto released = std::make_shared<std::atomic<bool>>(false);
  test_support::ScriptedReply stalled = streamed_envelope();
  stalled.before_piece = [released](std::size_t) {
    for (int waited = 0; waited < 600 && !released->load(); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  server.serve(std::string(kCompletionsPath), stalled);
  const DriverRun run = drive(
      sandbox, {call("queue_turn", {{"sessionId", chat}, {"message", "Why is the sky blue?"}}),
                Json{{"await", "turn:response_delta"}},
                call("cancel_active_turn", {{"sessionId", chat}}), Json{{"await", kFinished}},
                call("list_chat_messages", {{"sessionId", chat}})});
  released->store(true);
  ASSERT_EQ(run.answers.size(), 5u);
  Json finished;
  for (const Json& event : run.events) {
    if (event.at("event") == kFinished) finished = event.at("payload");
  }
  EXPECT_EQ(finished.value("status", ""), "failed") << finished;
  EXPECT_EQ(finished.at("error").value("code", ""), "turn_cancelled") << finished;
  const Json messages = ok(run.answers[4]);
  ASSERT_EQ(messages.size(), 1u) << messages;
  EXPECT_EQ(messages[0].at("role"), "user");
}

}  // namespace
}  // namespace vask::lib::cloud_turn_test
