// A chat of a project answers its turn on the device with the project's instructions and working
// scratchpad in its context, end to end through the command driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cloud_transport/loopback_provider.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/loopback_server.hpp"

namespace vask::lib::project_turn_test {
namespace {

using foundation::Json;
using test_support::ProgramSandbox;
using turn_session::call;
using turn_session::drive;
using turn_session::DriverRun;
using turn_session::ok;

constexpr std::string_view kScript = "The launch checklist is ready.";

TEST(ProjectTurnSession, AProjectChatCompletesItsTurn) {
  ProgramSandbox sandbox;
  const auto model = turn_session::write_direct_answer_model(sandbox, "Tiny.gguf", kScript);
  const DriverRun setup = drive(
      sandbox,
      {call("accept_license"), call("add_local_model"),
       call("create_project", {{"request", {{"operationId", "op-project"}, {"name", "Launch"}}}})},
      {"--pick-file", model.string()});
  ASSERT_EQ(setup.answers.size(), 3u);
  const std::string project = ok(setup.answers[2]).at("value").value("projectId", "");
  ASSERT_FALSE(project.empty()) << setup.answers[2];

  const DriverRun prepared = drive(
      sandbox,
      {call("set_project_instructions", {{"request",
                                          {{"operationId", "op-instructions"},
                                           {"projectId", project},
                                           {"instructions", "Answer in one sentence."}}}}),
       call("update_project_scratchpad", {{"request",
                                           {{"operationId", "op-pad"},
                                            {"projectId", project},
                                            {"section", "Checklist"},
                                            {"content", "Book the venue."}}}}),
       call("create_chat_session",
            {{"request", {{"operationId", "op-chat"}, {"projectId", project}}}})});
  ASSERT_EQ(prepared.answers.size(), 3u);
  for (const Json& answer : prepared.answers) ASSERT_TRUE(answer.contains("ok")) << answer;
  const std::string chat = ok(prepared.answers[2]).at("value").value("id", "");

  const DriverRun run = drive(
      sandbox, {call("queue_turn", {{"sessionId", chat}, {"message", "Is the checklist ready?"}}),
                Json{{"await", "vask://queued-turn-finished"}}});
  const Json finished = turn_session::finished_payload(run.events);
  ASSERT_EQ(finished.value("status", ""), "completed") << finished;
  EXPECT_EQ(finished.at("result").at("assistantMessage").at("content"), kScript);
}

// The cloud provider sees the project's instructions and scratchpad in the request it answers.
TEST(ProjectTurnSession, TheProjectsInstructionsAndScratchpadReachTheModel) {
  ProgramSandbox sandbox;
  test_support::LoopbackServer server;
  const auto [provider, plain_chat] = turn_session::prepare_cloud_chat(sandbox, server, "loop");
  ASSERT_FALSE(plain_chat.empty());
  // The turn's one call, the capability selection, answers it with no tool.
  server.serve("/v1/chat/completions",
               cloud_transport::testing::chat_completion_deltas(
                   foundation::write_compact_json(
                       Json{{"finalResponse", std::string(kScript)},
                            {"followUpSuggestions", {"Who books the venue?", "What comes next?"}}}),
                   16));

  const DriverRun prepared = drive(
      sandbox,
      {call("create_project", {{"request",
                                {{"operationId", "op-project"},
                                 {"name", "Launch"},
                                 {"dataPolicy", "cloud_permitted"}}}})});
  ASSERT_EQ(prepared.answers.size(), 1u);
  const std::string project = ok(prepared.answers[0]).at("value").value("projectId", "");
  ASSERT_FALSE(project.empty()) << prepared.answers[0];
  const DriverRun chat_run = drive(
      sandbox,
      {call("set_project_instructions", {{"request",
                                          {{"operationId", "op-instructions"},
                                           {"projectId", project},
                                           {"instructions", "Answer as the venue planner."}}}}),
       call("update_project_scratchpad", {{"request",
                                           {{"operationId", "op-pad"},
                                            {"projectId", project},
                                            {"section", "Checklist"},
                                            {"content", "Book the riverside venue."}}}}),
       call("create_chat_session", {{"request",
                                     {{"operationId", "op-chat"},
                                      {"projectId", project},
                                      {"providerId", provider},
                                      {"modelId", "loop"}}}})});
  ASSERT_EQ(chat_run.answers.size(), 3u);
  for (const Json& answer_json : chat_run.answers) {
    ASSERT_TRUE(answer_json.contains("ok")) << answer_json;
  }
  const std::string chat = ok(chat_run.answers[2]).at("value").value("id", "");

  const std::size_t before = server.request_count();
  const DriverRun run = drive(
      sandbox, {call("queue_turn", {{"sessionId", chat}, {"message", "Is the checklist ready?"}}),
                Json{{"await", "vask://queued-turn-finished"}}});
  const Json finished = turn_session::finished_payload(run.events);
  ASSERT_EQ(finished.value("status", ""), "completed") << finished;
  EXPECT_EQ(finished.at("result").at("assistantMessage").at("content"), kScript);
  ASSERT_GT(server.request_count(), before);
  const std::string body = server.requests().back().body;
  EXPECT_NE(body.find("Answer as the venue planner."), std::string::npos) << body;
  EXPECT_NE(body.find("Book the riverside venue."), std::string::npos) << body;
}

}  // namespace
}  // namespace vask::lib::project_turn_test
