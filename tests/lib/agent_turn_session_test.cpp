// A chat started for an agent and bound to a loopback provider: every turn reads the agent
// afresh, so its traits reach the provider, its legacy protocol section does not, an update shows
// at the next turn and archiving hands the chat to the general assistant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/program_sandbox.hpp"
#include "lib/scripted_cloud_replies.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/loopback_server.hpp"

namespace vask::agent_turn_test {
namespace {

using namespace lib::turn_session;

constexpr std::string_view kCompletionsPath = "/v1/chat/completions";
constexpr std::string_view kModel = "loop-model";
constexpr std::string_view kLegacyHeading = "The VASK Protocol";

struct AgentTurnSession : ::testing::Test {
  ProgramSandbox sandbox;
  test_support::LoopbackServer server;
  std::string provider;
  std::string agent;
  std::string chat;
  int turns = 0;

  void SetUp() override {
    provider = prepare_cloud_chat(sandbox, server, kModel).first;
    ASSERT_FALSE(provider.empty());
    const Json create = {
        {"operationId", "op-agent"},
        {"name", "Scout"},
        {"instructions",
         "Answer briefly.\n\n## The VASK Protocol\nIssue a logical certificate for each step."},
        {"personality", {{"traits", {"curious", "concise"}}}},
        {"modelSelection", {{"mode", "automatic"}}}};
    const DriverRun created = drive(sandbox, {call("create_agent", {{"request", create}})});
    ASSERT_EQ(created.answers.size(), 1u);
    agent = ok(created.answers[0]).at("value").value("agentId", "");
    ASSERT_FALSE(agent.empty()) << created.answers[0];
    const DriverRun started =
        drive(sandbox, {call("start_agent_chat",
                             {{"request", {{"operationId", "op-start"}, {"agentId", agent}}}})});
    ASSERT_EQ(started.answers.size(), 1u);
    chat = ok(started.answers[0]).at("value").at("session").value("id", "");
    ASSERT_FALSE(chat.empty()) << started.answers[0];
    const Json bind = {
        {"operationId", "op-bind"},
        {"sessionId", chat},
        {"modelSelection", {{"mode", "cloud"}, {"providerId", provider}, {"modelId", kModel}}}};
    const DriverRun bound =
        drive(sandbox, {call("update_chat_session_context", {{"request", bind}})});
    ASSERT_EQ(bound.answers.size(), 1u);
    ASSERT_TRUE(bound.answers[0].contains("ok")) << bound.answers[0];
  }

  // The bodies the provider received during one answered turn.
  std::vector<std::string> turn_bodies(const std::string& prompt) {
    const std::size_t before = server.requests().size();
    server.serve(std::string(kCompletionsPath),
                 streamed_reply({{"finalResponse", "Done."},
                                 {"followUpSuggestions", {"What else?", "Anything more?"}}}));
    const std::string turn = "turn_agent_" + std::to_string(++turns);
    const Json request = {{"operationId", "operation_" + turn},
                          {"turnId", turn},
                          {"sessionId", chat},
                          {"prompt", prompt}};
    const DriverRun run = drive(sandbox, {call("submit_chat_turn", {{"request", request}})});
    EXPECT_EQ(run.answers.size(), 1u);
    if (!run.answers.empty()) {
      EXPECT_TRUE(run.answers[0].contains("ok")) << run.answers[0];
    }
    std::vector<std::string> bodies;
    const auto requests = server.requests();
    for (std::size_t i = before; i < requests.size(); ++i) bodies.push_back(requests[i].body);
    return bodies;
  }

  static bool any_holds(const std::vector<std::string>& bodies, std::string_view text) {
    for (const auto& body : bodies) {
      if (body.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(AgentTurnSession, TheAgentShapesEveryTurnUntilItIsArchived) {
  const auto first = turn_bodies("Hello there");
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(any_holds(first, "Traits: curious, concise"));
  EXPECT_TRUE(any_holds(first, "Answer briefly."));
  EXPECT_FALSE(any_holds(first, kLegacyHeading));
  EXPECT_FALSE(any_holds(first, "logical certificate"));

  const Json update = {{"operationId", "op-update"},
                       {"agentId", agent},
                       {"name", "Scout"},
                       {"description", ""},
                       {"instructions", "Answer with a haiku."},
                       {"modelSelection", {{"mode", "automatic"}}},
                       {"favorited", false}};
  const DriverRun updated = drive(sandbox, {call("update_agent", {{"request", update}})});
  ASSERT_EQ(updated.answers.size(), 1u);
  ASSERT_TRUE(updated.answers[0].contains("ok")) << updated.answers[0];
  const auto second = turn_bodies("Hello again");
  EXPECT_TRUE(any_holds(second, "Answer with a haiku."));
  EXPECT_FALSE(any_holds(second, "Answer briefly."));

  const Json archive = {{"operationId", "op-archive"}, {"agentId", agent}, {"archived", true}};
  const DriverRun archived = drive(sandbox, {call("archive_agent", {{"request", archive}})});
  ASSERT_EQ(archived.answers.size(), 1u);
  ASSERT_TRUE(archived.answers[0].contains("ok")) << archived.answers[0];
  const auto third = turn_bodies("And again");
  EXPECT_TRUE(any_holds(third,
                        "Active agent (agent style instructions override profile response "
                        "preferences only where they differ): Nimbo"));
  EXPECT_FALSE(any_holds(third, "Answer with a haiku."));
}

}  // namespace
}  // namespace vask::agent_turn_test
