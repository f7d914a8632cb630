// Stopping and steering a running chat turn through the command driver, on a user's model whose
// answer never ends: cancelling ends the turn within a token and keeps only the user message,
// clearing drops the waiting turns only, steering reaches a running turn without stopping it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "lib/turn_session_driver.hpp"

namespace vask::lib::turn_cancellation_test {
namespace {

using turn_session::call;
using turn_session::finished_payload;
using turn_session::is_event;
using turn_session::Json;
using turn_session::kQueuedTurnFinished;
using turn_session::kResponseDelta;
using turn_session::LiveDriver;
using turn_session::ok;
using turn_session::prepare_chat;
using turn_session::ProgramSandbox;
using turn_session::write_direct_answer_model;

constexpr std::string_view kEndless = "Waves keep rolling onto the shore.";
constexpr std::string_view kShort = "The shore is sandy.";

bool is_answer(const Json& line) { return !line.contains("event"); }

struct TurnCancellation : ::testing::Test {
  ProgramSandbox sandbox;
  std::string chat;
  std::string short_model;  // a model whose answer ends, for the turns that must complete

  void SetUp() override {
    // The turn's first call, the capability selection, answers it and streams that answer.
    const auto prepared = prepare_chat(
        sandbox, {write_direct_answer_model(sandbox, "Endless.gguf", kEndless, true),
                  write_direct_answer_model(sandbox, "Short.gguf", kShort)});
    chat = prepared.id;
    ASSERT_FALSE(chat.empty());
    short_model = prepared.model_ids.at(1);
  }

  Json queue(LiveDriver& driver, std::string message) {
    driver.send(call("queue_turn", {{"sessionId", chat}, {"message", std::move(message)}}));
    return ok(driver.read_until(is_answer));
  }

  Json command(LiveDriver& driver, std::string name, Json args = Json::object()) {
    driver.send(call(std::move(name), std::move(args)));
    return driver.read_until(is_answer);
  }

  static Json finished(LiveDriver& driver, const std::string& turn_id) {
    return driver.read_until([&](const Json& line) {
      return is_event(line, kQueuedTurnFinished) && line.at("payload").at("turnId") == turn_id;
    });
  }

  static void await_delta(LiveDriver& driver, const std::string& turn_id) {
    const Json delta = driver.read_until([&](const Json& line) {
      return is_event(line, kResponseDelta) && line.at("payload").at("turnId") == turn_id;
    });
    ASSERT_FALSE(delta.is_null()) << "the turn never streamed";
  }
};

TEST_F(TurnCancellation, CancellingEndsTheAnswerWithinATokenAndTheNextTurnAnswers) {
  LiveDriver driver(sandbox);
  const std::string turn = queue(driver, "Describe the sea.").value("turnId", "");
  ASSERT_FALSE(turn.empty());
  await_delta(driver, turn);
  const Json cancelled = command(driver, "cancel_active_turn", {{"sessionId", chat}});
  EXPECT_EQ(ok(cancelled).at("turnId"), turn) << cancelled;
  EXPECT_EQ(ok(cancelled).at("cancelled"), true);
  const std::size_t cancelled_at = driver.lines().size();
  const Json ended = finished(driver, turn);
  ASSERT_FALSE(ended.is_null());

  // At most the token being generated when the cancellation came is streamed after it.
  const auto after = std::count_if(driver.lines().begin() + cancelled_at, driver.lines().end(),
                                   [](const Json& line) { return is_event(line, kResponseDelta); });
  EXPECT_LE(after, 1) << "deltas streamed after the cancellation";
  const Json& payload = ended.at("payload");
  ASSERT_EQ(payload.at("status"), "failed") << payload;
  const Json& error = payload.at("error");
  EXPECT_EQ(error.at("code"), "turn_cancelled");
  EXPECT_EQ(error.at("stage"), "execution");
  const Json& receipt = error.at("deliveryReceipt");
  EXPECT_EQ(receipt.at("capabilityId"), "turn.explanation") << receipt;
  EXPECT_EQ(receipt.at("deliveryTier"), "explained_stop");
  EXPECT_EQ(receipt.at("terminalCode"), "turn_cancelled");

  const Json messages = ok(command(driver, "list_chat_messages", {{"sessionId", chat}}));
  ASSERT_EQ(messages.size(), 1u) << messages;
  EXPECT_EQ(messages[0].at("role"), "user");
  EXPECT_EQ(messages[0].at("turnId"), turn);
  const Json activities = ok(command(driver, "list_activity_records"));
  ASSERT_EQ(activities.size(), 1u) << activities;
  EXPECT_EQ(activities[0].at("state"), "failed");
  EXPECT_EQ(activities[0].at("failureCategory"), "native_execution");

  // The turn lock and the model slot are free again: after the user binds the chat to a model
  // that stops, the next turn streams and commits its answer.
  const Json rebound = command(
      driver, "update_chat_session_context",
      {{"request",
        {{"operationId", "operation-rebind"},
         {"sessionId", chat},
         {"modelSelection", {{"mode", "on_device"}, {"modelId", short_model}}}}}});
  ASSERT_TRUE(rebound.contains("ok")) << rebound;
  const std::string next = queue(driver, "And the shore?").value("turnId", "");
  const Json answered = finished(driver, next);
  ASSERT_FALSE(answered.is_null());
  ASSERT_EQ(answered.at("payload").at("status"), "completed") << answered;
  EXPECT_EQ(answered.at("payload").at("result").at("assistantMessage").at("content"), kShort);
  EXPECT_EQ(driver.finish().exit_code, 0);
}

// Clearing drops the turns waiting behind the running one and leaves it running; a steering text
// is accepted by the running turn, and an answer without tools streams on unchanged.
TEST_F(TurnCancellation, ClearingDropsOnlyWaitingTurnsAndSteeringLeavesTheAnswerRunning) {
  LiveDriver driver(sandbox);
  const std::string running = queue(driver, "Describe the sea.").value("turnId", "");
  ASSERT_FALSE(running.empty());
  await_delta(driver, running);
  EXPECT_EQ(queue(driver, "Describe the sky.").value("position", 0), 2);
  EXPECT_EQ(queue(driver, "Describe the hills.").value("position", 0), 3);

  const Json cleared = ok(command(driver, "clear_queue", {{"sessionId", chat}}));
  EXPECT_EQ(cleared.value("cleared", 0), 2) << cleared;
  const Json steered =
      ok(command(driver, "steer_active_turn", {{"sessionId", chat}, {"steerText", "  Be brief. "}}));
  EXPECT_EQ(steered.value("turnId", ""), running) << steered;
  EXPECT_EQ(steered.value("accepted", false), true);
  await_delta(driver, running);
  const Json blank =
      command(driver, "steer_active_turn", {{"sessionId", chat}, {"steerText", " "}});
  EXPECT_EQ(blank.at("error").at("code"), "turn_steer_invalid") << blank;

  EXPECT_EQ(ok(command(driver, "cancel_active_turn", {{"sessionId", chat}})).value("turnId", ""),
            running);
  const Json ended = finished(driver, running);
  ASSERT_FALSE(ended.is_null());
  EXPECT_EQ(ended.at("payload").at("error").at("code"), "turn_cancelled");

  // The queue runs in order: had a cleared turn survived, it would run before this one.
  const std::string later = queue(driver, "Describe the rain.").value("turnId", "");
  await_delta(driver, later);
  static_cast<void>(command(driver, "cancel_active_turn", {{"sessionId", chat}}));
  ASSERT_FALSE(finished(driver, later).is_null());
  const Json messages = ok(command(driver, "list_chat_messages", {{"sessionId", chat}}));
  ASSERT_EQ(messages.size(), 2u) << messages;
  EXPECT_EQ(messages[0].at("turnId"), running);
  EXPECT_EQ(messages[1].at("turnId"), later);
  const auto finished_events =
      std::count_if(driver.lines().begin(), driver.lines().end(),
                    [](const Json& line) { return is_event(line, kQueuedTurnFinished); });
  EXPECT_EQ(finished_events, 2);
  EXPECT_EQ(driver.finish().exit_code, 0);
}

}  // namespace
}  // namespace vask::lib::turn_cancellation_test
