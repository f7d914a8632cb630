#include "turns/runtime/local_completion.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "data/store/local_models/local_model_store.hpp"
#include "foundation/file_digest.hpp"
#include "support/gguf_fixtures.hpp"
#include "turns/runtime/active_turn_response.hpp"
#include "turns/runtime/local_answer.hpp"
#include "turns/runtime/local_model_fixture.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;
using inference::contracts::LocalChatRole;
using test_support::FixtureVocabulary;

model_registry::LocalModelBinding call_binding(const model_registry::InspectedLocalModel& model) {
  return {model.model_id, model.architecture, model.canonical_path, model.sha256, false};
}

std::vector<inference::contracts::LocalChatMessage> question(std::string text = "Hi") {
  return {{LocalChatRole::system, "Answer briefly."}, {LocalChatRole::user, std::move(text)}};
}

TEST(LocalCompletion, StreamsTheScriptToTheMainWindowAndReusesTheWorker) {
  LocalModelRoot local(" Hello world from the fixture");
  const ActiveTurnResponse response = ActiveTurnResponse::start();
  LocalCompletionCall call = local.call(question());
  call.on_delta = response.ipc_delta_sink(local.runtime->event_emitter(), "chat_1", "turn_1",
                                          nullptr);

  auto first = complete_local_messages(*local.runtime, std::move(call));

  ASSERT_TRUE(first) << first.error().code << ": " << first.error().diagnostic;
  EXPECT_EQ(first->output_text, " Hello world from the fixture");
  ASSERT_TRUE(response.finish(first->output_text, "turn_1"));
  std::string joined;
  for (const auto& [name, payload] : local.main_window.events) {
    EXPECT_EQ(name, "turn:response_delta");
    EXPECT_FALSE(payload["delta"].get<std::string>().empty());
    joined += payload["delta"].get<std::string>();
  }
  EXPECT_GT(local.main_window.events.size(), 1u);
  EXPECT_EQ(joined, first->output_text);
  EXPECT_EQ(local.root.last("turn.local_completion.completed")["stopReason"],
            "end_of_generation");

  auto* worker = local.loaded_worker();
  ASSERT_TRUE(complete_local_messages(*local.runtime, local.call(question("Again"))));
  EXPECT_EQ(local.loaded_worker(), worker);

  // Released while hidden, the same worker loads its model again on the next completion.
  EXPECT_EQ(local.runtime->suspend_hidden_idle_models(), true);
  ASSERT_TRUE(complete_local_messages(*local.runtime, local.call(question("After release"))));
  EXPECT_EQ(local.loaded_worker(), worker);
}

TEST(LocalCompletion, AnotherModelReplacesTheLoadedWorker) {
  LocalModelRoot local(" Built in answer");
  auto built_in_answer = complete_local_messages(*local.runtime, local.call(question()));
  ASSERT_TRUE(built_in_answer) << built_in_answer.error().code;
  EXPECT_TRUE(local.loaded_identity()->built_in);

  test_support::ScriptedModelOptions options;
  options.script = test_support::fixture_tokens(FixtureVocabulary::gemma4, " Registered answer");
  const auto path = test_support::write_scripted_model(local.root.folder.path(), "user.gguf",
                                                       options);
  model_registry::InspectedLocalModel inspected;
  inspected.model_id = "local_model_000000000000000000000001";
  inspected.display_name = "Gemma 4";
  inspected.architecture = "gemma4";
  inspected.canonical_path = path;
  inspected.sha256 = *foundation::sha256_file_hex(path);
  inspected.byte_length = std::filesystem::file_size(path);
  ASSERT_TRUE(data::store::local_model_store::upsert_local_model(local.runtime->store(), inspected));
  LocalCompletionCall call = local.call(question());
  call.binding = {inspected.model_id, "Gemma4", path, inspected.sha256, false};
  auto answered = complete_local_messages(*local.runtime, std::move(call));
  ASSERT_TRUE(answered) << answered.error().code;
  EXPECT_EQ(answered->output_text, " Registered answer");
  EXPECT_EQ(local.loaded_identity()->model_id, inspected.model_id);
  EXPECT_EQ(local.loaded_identity()->architecture, "gemma4");

  LocalCompletionCall with_image = local.call(question());
  with_image.binding = call_binding(inspected);
  with_image.images.push_back({});
  auto refused = complete_local_messages(*local.runtime, std::move(with_image));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "local_vision_model_unsupported");
}

TEST(LocalCompletion, ACancelledGenerationEndsAndTheNextOneWorks) {
  LocalModelRoot local(" again and", /*loop=*/true);
  foundation::CancellationToken token;
  LocalCompletionCall call = local.call(question());
  call.max_output_tokens = 1024;
  call.cancellation = token;
  call.on_delta = [token](std::string_view) { token.cancel(); };

  auto cancelled = complete_local_messages(*local.runtime, std::move(call));
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code, "turn_cancelled");
  EXPECT_EQ(cancelled.error().stage, "local_model");
  EXPECT_EQ(local.root.last("turn.local_completion.failed")["code"], "turn_cancelled");

  LocalCompletionCall next = local.call(question());
  next.max_output_tokens = 8;
  auto answered = complete_local_messages(*local.runtime, std::move(next));
  ASSERT_TRUE(answered) << answered.error().code;
}

TEST(LocalCompletion, ATooLargeConversationIsShortenedOnce) {
  LocalModelRoot local(" Short answer");
  std::string long_turn;
  for (int i = 0; i < 6000; ++i) long_turn += "word ";
  std::vector<inference::contracts::LocalChatMessage> conversation{
      {LocalChatRole::system, "Answer briefly."},
      {LocalChatRole::user, long_turn},
      {LocalChatRole::assistant, "Earlier answer"},
      {LocalChatRole::user, "Now?"}};
  auto answered = complete_local_messages(*local.runtime, local.call(conversation));
  ASSERT_TRUE(answered) << answered.error().code;

  std::vector<inference::contracts::LocalChatMessage> unshortenable{
      {LocalChatRole::system, "Answer briefly."}, {LocalChatRole::user, long_turn}};
  auto refused = complete_local_messages(*local.runtime, local.call(unshortenable));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "local_completion_input_too_large");
}

TEST(LocalCompletion, ShutdownCancelsARunningProductCompletion) {
  LocalModelRoot local(" on and", /*loop=*/true);
  auto product = std::async(std::launch::async, [&] {
    return complete_local_product(*local.runtime, "briefing-1", question(),
                                  context_capacity::LocalInferencePhase::product_synthesis, 1024,
                                  4096, std::nullopt, std::nullopt);
  });
  // The product completion streams nothing to the caller; wait until it has started.
  while (local.root.last("turn.local_completion.started").is_null()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  local.runtime->shutdown_local_models();

  ASSERT_EQ(product.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto outcome = product.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_cancelled");
  EXPECT_FALSE(outcome.error().turn_id);
  EXPECT_EQ(local.root.last("turn.local_completion.started")["phase"], "product_synthesis");
}

TEST(LocalAnswer, LimitsFollowTheHardwareProfileWithinTheContextBounds) {
  struct Case {
    std::uint32_t context_tokens;
    std::uint32_t expected_context;
  };
  for (const Case& c : {Case{2048, 10240}, Case{4096, 10240}, Case{16384, 16384},
                        Case{65536, 32768}}) {
    system_hardware::SystemHardwareProfile profile;
    profile.local_budgets.context_tokens = c.context_tokens;
    profile.local_budgets.tool_output_tokens = 700;
    const LocalAnswerLimits limits = local_answer_limits(profile);
    EXPECT_EQ(limits.context_limit_tokens, c.expected_context) << c.context_tokens;
    EXPECT_EQ(limits.max_output_tokens, 700u);
  }
}

data::ChatMessageRecord user_message(std::string content) {
  data::ChatMessageRecord message;
  message.message_id = "message_1";
  message.session_id = "chat_1";
  message.role = data::MessageRole::user;
  message.content = std::move(content);
  return message;
}

TEST(LocalAnswer, AnswersFromTheContractAndHistoryWithinThisMachinesBudgets) {
  LocalModelRoot local(" Contract answer");
  LocalAnswerCall call{model_registry::built_in_binding(), "request-7", "Answer briefly.",
                       {user_message("Hi")}, "chat_1:scope", "turn_7", {}};

  auto answered = complete_local(*local.runtime, std::move(call));

  ASSERT_TRUE(answered) << answered.error().code << ": " << answered.error().diagnostic;
  EXPECT_EQ(answered->output_text, " Contract answer");
  const foundation::Json started = local.root.last("turn.local_completion.started");
  EXPECT_EQ(started["phase"], "product_synthesis");
  EXPECT_EQ(started["maxOutputTokens"],
            local_answer_limits(system_hardware::collect_system_hardware_profile())
                .max_output_tokens);
}

TEST(LocalAnswer, VisionRunsOnlyOnTheBuiltInModelAndReachesTheWorker) {
  LocalModelRoot local(" Seen");
  ASSERT_TRUE(complete_local_messages(*local.runtime, local.call(question())));
  auto* worker = local.loaded_worker();
  auto vision_call = [](model_registry::LocalModelBinding binding) {
    LocalVisionAnswerCall call;
    call.binding = std::move(binding);
    call.request_id = "request-8";
    call.contract = "Describe the image.";
    call.history = {user_message("What is this?")};
    call.max_output_tokens = 16;
    call.on_delta = [](std::string_view) {};
    call.turn_id = "turn_8";
    return call;
  };

  model_registry::LocalModelBinding registered{"local_model_000000000000000000000001", "gemma4",
                                               local.models() / "assistant.gguf",
                                               std::string(64, 'a'), false};
  auto refused = complete_local_vision(*local.runtime, vision_call(registered));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "local_vision_model_unsupported");
  EXPECT_EQ(refused.error().stage, "local_model");
  EXPECT_EQ(local.loaded_worker(), worker);

  // On the built-in model the request reaches the worker, which checks its images.
  auto checked = complete_local_vision(*local.runtime,
                                       vision_call(model_registry::built_in_binding()));
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().code, "local_vision_image_count_invalid");
  EXPECT_EQ(checked.error().turn_id, "turn_8");
  EXPECT_EQ(local.loaded_worker(), worker);
}

}  // namespace
}  // namespace vask::turns::runtime
