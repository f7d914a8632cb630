#include "turns/commands/queue_commands.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "desktop/application.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/pools.hpp"
#include "turns/commands/queued_turn_event.hpp"
#include "turns/commands/turn_command_errors.hpp"
#include "turns/commands/turn_runtime.hpp"

namespace vask::turns::commands {
namespace {

using foundation::Json;

std::string text_of(const Json& json) { return foundation::write_compact_json(json); }

// A runtime whose only working part is its queue: the queue commands need nothing else.
class QueueOnlyRuntime final : public TurnRuntime {
 public:
  SequentialTaskQueue& session_queue() override { return queue_; }
  std::expected<void, ChatTurnError> validate_request(const SubmitChatTurnRequest&) const override {
    return {};
  }
  std::expected<ChatTurnResult, ChatTurnError> submit_with_control(
      const startup::RuntimeSetupState&, SubmitChatTurnRequest request,
      ActiveTurnControl&) override {
    return std::unexpected(ChatTurnError::make("turn_x", "execution", request.turn_id, "unused"));
  }

 private:
  foundation::TaskPool pool_{1};
  SequentialTaskQueue queue_{pool_};
};

class QueueCommandsTest : public ::testing::Test {
 protected:
  QueueCommandsTest() {
    EXPECT_TRUE(register_queue_commands(app_.commands()));
    EXPECT_TRUE(app_.permissions().define("turns", {"clear_queue", "cancel_active_turn",
                                                    "steer_active_turn"}));
    EXPECT_TRUE(app_.permissions().grant("main", "turns"));
    EXPECT_TRUE(app_.handle().manage<TurnRuntime>(runtime_));
  }

  desktop::Answer call(const char* command, Json arguments) {
    return app_.invoke("main", command, std::move(arguments));
  }

  std::shared_ptr<QueueOnlyRuntime> runtime_ = std::make_shared<QueueOnlyRuntime>();
  desktop::Application app_;
};

TEST_F(QueueCommandsTest, ControlCommandsAnswerWithReceipts) {
  auto control = runtime_->session_queue().register_active_turn("chat_1", "turn_s");
  ASSERT_TRUE(control);

  auto steered = call("steer_active_turn", Json{{"sessionId", "chat_1"}, {"steerText", " left "}});
  ASSERT_TRUE(steered) << text_of(steered.error());
  EXPECT_EQ(text_of(*steered),
            R"({"schemaVersion":1,"sessionId":"chat_1","turnId":"turn_s","accepted":true})");
  EXPECT_EQ(control->next_steering_text(), "left");

  auto cancelled = call("cancel_active_turn", Json{{"sessionId", "chat_1"}});
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(text_of(*cancelled),
            R"({"schemaVersion":1,"sessionId":"chat_1","turnId":"turn_s","cancelled":true})");
  EXPECT_TRUE(control->cancellation().is_cancelled());

  auto cleared = call("clear_queue", Json{{"sessionId", "chat_1"}});
  ASSERT_TRUE(cleared);
  EXPECT_EQ(text_of(*cleared), R"({"schemaVersion":1,"sessionId":"chat_1","cleared":0})");
}

// The correlation id was computed with sha256sum over the code, "queue", "" and the code.
TEST_F(QueueCommandsTest, QueueErrorsAnswerAsTurnErrorsWithoutTurnId) {
  auto unknown = call("clear_queue", Json{{"sessionId", "chat_none"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(text_of(unknown.error()),
            R"({"code":"turn_queue_session_unavailable","stage":"queue",)"
            R"("category":"native_execution_failed_before_effect","retrySafe":true,)"
            R"("userActionRequired":false,"titleKey":"chat.errors.execution",)"
            R"("remediationKey":"chat.errors.execution",)"
            R"("correlationId":"turn_failure_523860d646b0f20aefb3dfc3",)"
            R"("diagnostic":"turn_queue_session_unavailable"})");

  auto blank = call("steer_active_turn", Json{{"sessionId", "chat_none"}, {"steerText", "  "}});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().at("code"), "turn_steer_invalid");

  auto missing = call("steer_active_turn", Json{{"sessionId", "chat_1"}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is_string()) << "argument refusals are plain text";
}

TEST(TurnCommandErrorsTest, MappersKeepCodeAndSetStage) {
  const ChatTurnError queue = queue_command_error(TurnQueueError::already_active, "turn_1");
  EXPECT_EQ(queue.code, "turn_already_active");
  EXPECT_EQ(queue.stage, "queue");
  EXPECT_EQ(queue.diagnostic, "turn_already_active");
  EXPECT_EQ(queue.turn_id, "turn_1");

  const ChatTurnError activity = activity_tracking_error(
      data::NativeDataError::field("data_store_busy", "activity", "state",
                                   "data store write lock is unavailable"),
      "turn_1");
  EXPECT_EQ(text_of(to_json_value(activity)),
            R"({"code":"data_store_busy","stage":"activity",)"
            R"("category":"native_execution_failed_before_effect","retrySafe":true,)"
            R"("userActionRequired":false,"titleKey":"chat.errors.execution",)"
            R"("remediationKey":"chat.errors.execution",)"
            R"("correlationId":"turn_failure_04d6c9d05a48649b2fc0e173","turnId":"turn_1",)"
            R"("diagnostic":"data store write lock is unavailable"})");
}

TEST(QueuedTurnEventTest, FailedAndCompletedPayloads) {
  SubmitChatTurnRequest queued;
  queued.turn_id = "turn_q_1";
  queued.session_id = "chat_1";
  queued.prompt = "  ";
  const ChatTurnError error =
      ChatTurnError::make("turn_prompt_invalid", "preflight", "turn_q_1", "prompt is invalid");
  EXPECT_EQ(text_of(queued_turn_finished_payload(queued, std::unexpected(error))),
            R"({"schemaVersion":1,"status":"failed","sessionId":"chat_1","turnId":"turn_q_1",)"
            R"("prompt":"  ","explicitTagBinding":null,"error":{"code":"turn_prompt_invalid",)"
            R"("stage":"preflight","category":"native_execution_failed_before_effect",)"
            R"("retrySafe":true,"userActionRequired":false,"titleKey":"chat.errors.execution",)"
            R"("remediationKey":"chat.errors.execution",)"
            R"("correlationId":"turn_failure_5ad88da374e6be454b512cbe","turnId":"turn_q_1",)"
            R"("diagnostic":"prompt is invalid"}})");

  ChatTurnResult result;
  result.turn_id = "turn_q_1";
  result.user_message.session_id = "chat_from_message";
  const Json completed = queued_turn_finished_payload(queued, result);
  std::vector<std::string> keys;
  for (auto it = completed.begin(); it != completed.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "status", "sessionId", "turnId",
                                            "result"}));
  EXPECT_EQ(completed.at("sessionId"), "chat_from_message");
  EXPECT_EQ(completed.at("result"), to_json_value(result));
}

}  // namespace
}  // namespace vask::turns::commands
