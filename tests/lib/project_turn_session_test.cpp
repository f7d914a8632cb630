// A chat of a project answers its turn on the device with the project's instructions and working
// scratchpad in its context, end to end through the command driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launch/program_sandbox.hpp"
#include "lib/turn_session_driver.hpp"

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
  const auto model = turn_session::write_text_model(sandbox, "Tiny.gguf", kScript);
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

}  // namespace
}  // namespace vask::lib::project_turn_test
