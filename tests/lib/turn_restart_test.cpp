// A chat turn whose process was killed while it answered: after the restart the same request
// completes, leaving one user and one assistant message. The capability selection answers this
// turn itself, and its routing is accepted and stored with the selection's plan only once that
// call returns: killed while it streamed, the turn stored none, and the restart routes it again.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/turn_session_driver.hpp"

namespace vask::lib::turn_restart_test {
namespace {

using turn_session::call;
using turn_session::count_logged;
using turn_session::drive;
using turn_session::is_event;
using turn_session::Json;
using turn_session::kResponseDelta;
using turn_session::LiveDriver;
using turn_session::ok;
using turn_session::prepare_chat;
using turn_session::ProgramSandbox;

constexpr std::string_view kRouterDispatched = "turn.router_dispatched";

// A long answer, each token once (the scripted model emits each token at most once), so that the
// first attempt is still streaming when it is killed; the capability selection gives it as the
// turn's answer. It begins with a space, which the stored message drops: the committed turn must
// still verify.
std::filesystem::path write_long_answer_model(const ProgramSandbox& sandbox) {
  std::ostringstream text;
  for (int i = 0; i < 400; ++i) text << " w" << i * 7919 % 100003;
  test_support::ScriptedModelOptions options;
  options.vocabulary = test_support::FixtureVocabulary::qwen2;
  const auto opening =
      test_support::fixture_tokens(options.vocabulary, turn_session::kDirectAnswerOpening);
  const auto closing =
      test_support::fixture_tokens(options.vocabulary, turn_session::kDirectAnswerClosing);
  std::set<std::int32_t> seen(opening.begin(), opening.end());
  seen.insert(closing.begin(), closing.end());
  options.script = opening;
  for (std::int32_t token : test_support::fixture_tokens(options.vocabulary, text.str())) {
    if (seen.insert(token).second) options.script.push_back(token);
  }
  options.script.insert(options.script.end(), closing.begin(), closing.end());
  return test_support::write_scripted_model(sandbox.home(), "Long.gguf", options);
}

TEST(TurnRestart, AKilledTurnRoutesAgainAfterRestartAndCompletes) {
  ProgramSandbox sandbox;
  const std::string chat = prepare_chat(sandbox, {write_long_answer_model(sandbox)}).id;
  ASSERT_FALSE(chat.empty());
  const Json request = {{"operationId", "operation-restart"},
                        {"turnId", "turn_restart_1"},
                        {"sessionId", chat},
                        {"prompt", "Count for me."}};

  {
    // Routed, the selection's answer streaming, nothing accepted yet: the process dies.
    LiveDriver driver(sandbox);
    driver.send(call("submit_chat_turn", {{"request", request}}));
    const Json delta = driver.read_until([](const Json& line) {
      return is_event(line, kResponseDelta) || !line.contains("event");
    });
    ASSERT_TRUE(is_event(delta, kResponseDelta)) << delta;
    EXPECT_TRUE(driver.kill().terminating_signal.has_value());
  }
  ASSERT_EQ(count_logged(turn_session::activity_log_events(sandbox), kRouterDispatched), 1u);

  const auto again =
      drive(sandbox, {call("submit_chat_turn", {{"request", request}}),
                      call("list_chat_messages", {{"sessionId", chat}}),
                      call("list_activity_records")});
  ASSERT_EQ(again.answers.size(), 3u);
  const Json result = ok(again.answers[0]);
  ASSERT_TRUE(result.contains("assistantMessage")) << again.answers[0];
  EXPECT_EQ(result.at("replayed"), false) << "the first attempt committed before it was killed";
  EXPECT_FALSE(turn_session::streamed_text(again.events).empty());

  const Json messages = ok(again.answers[1]);
  ASSERT_EQ(messages.size(), 2u) << messages;
  EXPECT_EQ(messages[0].at("role"), "user");
  EXPECT_EQ(messages[1].at("role"), "assistant");
  EXPECT_EQ(messages[1].at("content"), result.at("assistantMessage").at("content"));
  EXPECT_EQ(foundation::canonical_json_string(result.at("routingReceipt")),
            foundation::canonical_json_string(
                messages[1].at("metadata").at("turnEvidence").at("routingReceipt")));
  const Json activities = ok(again.answers[2]);
  ASSERT_EQ(activities.size(), 1u) << activities;
  EXPECT_EQ(activities[0].at("state"), "completed");
  // The killed attempt accepted no routing: the router ran once more, and the committed answer
  // carries the routing the completing attempt stored.
  EXPECT_EQ(count_logged(turn_session::activity_log_events(sandbox), kRouterDispatched), 2u);
}

}  // namespace
}  // namespace vask::lib::turn_restart_test
