// The turn runtime as the bootstrap registers it, reached through the command driver.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "data/store/conversation/conversation_session_writes.hpp"
#include "foundation/child_process.hpp"
#include "foundation/json_reader.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/internal/store_opening.hpp"
#include "platform/paths.hpp"

namespace vask::lib {
namespace {

using foundation::Json;
using test_support::ProgramSandbox;

foundation::ChildProcessOutcome run_turn_driver(const ProgramSandbox& sandbox, std::string input) {
  foundation::ChildProcessOptions options;
  options.command = sandbox.command(VASK_INVOKE_PATH);
  options.standard_input = std::move(input);
  options.time_limit = std::chrono::seconds(60);
  auto outcome = foundation::run_child_process(options);
  EXPECT_TRUE(outcome) << outcome.error().message;
  return outcome ? *outcome : foundation::ChildProcessOutcome{};
}

// A chat in the sandbox's store, made the way the interface would make it.
std::string create_chat(const ProgramSandbox& sandbox) {
  const auto command = sandbox.command(VASK_INVOKE_PATH);
  platform::Environment environment(
      std::map<std::string, std::string, std::less<>>(command.environment.begin(),
                                                      command.environment.end()));
  auto paths = platform::resolve_app_paths(environment);
  auto store = open_application_store(paths.value(), nullptr);
  if (!store) throw std::runtime_error(store.error().message);
  data::CreateChatSessionRequest request;
  request.operation_id = "operation-create-chat";
  auto created = data::store::create_chat_session(*store, request, {});
  if (!created) throw std::runtime_error(created.error().text());
  return created->value.id;
}

std::string submit_line(const std::string& turn_id, const std::string& session_id,
                        const std::string& prompt) {
  Json request = {{"operationId", "operation-" + turn_id},
                  {"turnId", turn_id},
                  {"sessionId", session_id},
                  {"prompt", prompt}};
  return Json{{"command", "submit_chat_turn"}, {"args", {{"request", request}}}}.dump() + "\n";
}

TEST(TurnRuntimeStage, SubmittedTurnsReachTheRuntimeAndAreClosed) {
  ProgramSandbox sandbox;
  ASSERT_EQ(run_turn_driver(sandbox, "").status.exit_code, 0);  // creates the store
  const std::string chat = create_chat(sandbox);
  const auto outcome =
      run_turn_driver(sandbox, submit_line("turn_e2e_long", "chat_unknown", std::string(16385, 'p')) +
                              submit_line("turn_e2e_setup", chat, "hello"));
  ASSERT_EQ(outcome.status.exit_code, 0) << outcome.standard_error;

  std::vector<Json> answers;
  for (const std::string& line : test_support::split_lines(outcome.standard_output)) {
    answers.push_back(foundation::read_json(line).value());
  }
  ASSERT_EQ(answers.size(), 2u) << outcome.standard_output;
  const Json& refused = answers[0]["error"];
  EXPECT_EQ(refused["code"], "turn_prompt_invalid");
  EXPECT_EQ(refused["stage"], "preflight");
  EXPECT_EQ(refused["deliveryReceipt"]["deliveryTier"], "explained_stop");
  EXPECT_EQ(refused["deliveryReceipt"]["terminalCode"], "turn_prompt_invalid");
  EXPECT_EQ(answers[1]["error"]["code"], "turn_setup_incomplete");
  EXPECT_EQ(answers[1]["error"]["stage"], "preflight");

  std::vector<std::string> events;
  for (const std::string& line : test_support::split_lines(test_support::read_text_file(
           sandbox.data_root() / "diagnostics" / "activity-v1.jsonl"))) {
    const Json record = foundation::read_json(line).value();
    if (record["component"] == "turns.runtime") events.push_back(record["event"]);
  }
  // Each run of the driver ends by stopping the local models; no turn started.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "turn.local_models_stopped", "turn.delivery_terminal_closed",
                        "turn.delivery_terminal_closed", "turn.local_models_stopped"}));
}

}  // namespace
}  // namespace vask::lib
