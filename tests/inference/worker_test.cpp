// The content-model worker end to end on generated fixtures: streaming, receipts, the prompt
// cache, cancellation, grammar-constrained output, budgets and start-up verification.
#include "inference/worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/file_digest.hpp"
#include "foundation/json_reader.hpp"
#include "inference/cpu_affinity.hpp"
#include "inference/llama_backend.hpp"
#include "support/eventually.hpp"
#include "support/gguf_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "system_hardware/system_hardware_profile.hpp"

namespace vask::inference::worker {
namespace {

using contracts::LocalChatRole;
using contracts::LocalCompletionRequest;
using test_support::FixtureVocabulary;
using foundation::Json;

// A built-in-model configuration whose manifest pins `model` under the name the worker loads.
GemmaWorkerConfig pinned_config(const std::filesystem::path& model) {
  const auto digest = foundation::sha256_file_hex(model);
  EXPECT_TRUE(digest.has_value());
  const std::string manifest_text =
      "{\"schemaVersion\":1,\"artifacts\":[{\"id\":\"assistant.gemma-4-e2b.q4_0\",\"fileName\":\"" +
      model.filename().string() + "\",\"sha256\":\"" + digest.value_or("") +
      "\",\"byteLength\":" + std::to_string(std::filesystem::file_size(model)) + "}]}";
  auto manifest = model_supply::read_model_manifest(manifest_text);
  EXPECT_TRUE(manifest.has_value());
  GemmaWorkerConfig config = GemmaWorkerConfig::for_model_root(model.parent_path(), *manifest);
  config.requested_context_tokens = 4096;
  return config;
}

LocalCompletionRequest request_for(std::string text, std::uint32_t max_output = 64) {
  LocalCompletionRequest request;
  request.request_id = "turn-1";
  request.messages = {{LocalChatRole::system, "Answer briefly."}, {LocalChatRole::user, text}};
  request.max_output_tokens = max_output;
  request.context_limit_tokens = 4096;
  request.sampling_profile = contracts::LocalCompletionSamplingProfile::deterministic;
  return request;
}

struct Collected {
  std::mutex mutex;
  std::vector<std::string> deltas;
  std::string joined() {
    std::lock_guard lock(mutex);
    std::string all;
    for (const auto& d : deltas) all += d;
    return all;
  }
};

DeltaCallback collect(Collected& into) {
  return [&into](std::string_view delta) {
    std::lock_guard lock(into.mutex);
    into.deltas.emplace_back(delta);
  };
}

class ScriptedWorker : public testing::Test {
 protected:
  std::unique_ptr<GemmaWorker> start_scripted(const std::string& script, bool loop = false) {
    test_support::ScriptedModelOptions options;
    options.script = test_support::fixture_tokens(FixtureVocabulary::gemma4, script);
    options.loop_forever = loop;
    model_ = test_support::write_scripted_model(folder_.path(), "assistant.gguf", options);
    auto worker = GemmaWorker::start(pinned_config(model_));
    EXPECT_TRUE(worker.has_value()) << (worker ? "" : worker.error().code());
    return worker ? std::move(*worker) : nullptr;
  }

  test_support::TempDir folder_;
  std::filesystem::path model_;
};

TEST_F(ScriptedWorker, StreamsTheScriptAndStopsAtEndOfGeneration) {
  auto worker = start_scripted("The capital is Paris.");
  ASSERT_TRUE(worker);
  Collected first;
  auto response = worker->complete_streaming_scoped(request_for("Capital?"), "chat-1", collect(first));
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->output_text, "The capital is Paris.");
  EXPECT_EQ(first.joined(), response->output_text);
  const auto& receipt = response->receipt;
  EXPECT_EQ(receipt.stop_reason, contracts::CompletionStopReason::end_of_generation);
  EXPECT_EQ(receipt.active_backend, contracts::LocalInferenceBackend::cpu);
  EXPECT_EQ(receipt.backend_fallback_reason_code, std::string(kMetalBackendUnavailable));
  EXPECT_EQ(receipt.output_tokens,
            test_support::fixture_tokens(FixtureVocabulary::gemma4, "The capital is Paris.").size());
  ASSERT_TRUE(receipt.context_capacity.has_value());
  EXPECT_EQ(receipt.context_capacity->requested_context_tokens, 4096U);
  ASSERT_TRUE(receipt.prompt_cache.has_value());
  EXPECT_EQ(receipt.prompt_cache->reused_tokens, 0U);
  ASSERT_TRUE(receipt.token_budget.has_value());
  EXPECT_EQ(receipt.token_budget->exact_input_tokens, receipt.input_tokens);

  // The same request again: same digests, and all but the last prompt token come from the cache.
  auto again = worker->complete_streaming_scoped(request_for("Capital?"), "chat-1", nullptr);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->receipt.input_sha256, receipt.input_sha256);
  EXPECT_EQ(again->receipt.prompt_sha256, receipt.prompt_sha256);
  EXPECT_EQ(again->receipt.output_sha256, receipt.output_sha256);
  ASSERT_TRUE(again->receipt.prompt_cache.has_value());
  EXPECT_EQ(again->receipt.prompt_cache->evaluated_tokens, 1U);

  // A longer conversation of the same scope evaluates only what is new.
  LocalCompletionRequest longer = request_for("Capital?");
  longer.messages.push_back({LocalChatRole::assistant, "The capital is Paris."});
  longer.messages.push_back({LocalChatRole::user, "Sure?"});
  auto extended = worker->complete_streaming_scoped(std::move(longer), "chat-1", nullptr);
  ASSERT_TRUE(extended.has_value());
  EXPECT_GT(extended->receipt.prompt_cache->reused_tokens, 0U);
  EXPECT_LT(extended->receipt.prompt_cache->evaluated_tokens, extended->receipt.input_tokens);

  // Another scope, then back: the first scope's state comes back from its snapshot.
  ASSERT_TRUE(worker->complete_streaming_scoped(request_for("Other"), "chat-2", nullptr));
  auto restored = worker->complete_streaming_scoped(request_for("Capital?"), "chat-1", nullptr);
  ASSERT_TRUE(restored.has_value());
  EXPECT_GT(restored->receipt.prompt_cache->reused_tokens, 0U);

  // No scope: nothing reused.
  auto unscoped = worker->complete_streaming_scoped(request_for("Capital?"), std::nullopt, nullptr);
  ASSERT_TRUE(unscoped.has_value());
  EXPECT_EQ(unscoped->receipt.prompt_cache->reused_tokens, 0U);
  EXPECT_EQ(worker->health().success_count, 6U);
}

TEST_F(ScriptedWorker, OutputLimitStopsGeneration) {
  auto worker = start_scripted("one two three four");
  ASSERT_TRUE(worker);
  auto response = worker->complete_streaming_scoped(request_for("count", 1), std::nullopt, nullptr);
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->receipt.output_tokens, 1U);
  EXPECT_EQ(response->receipt.stop_reason, contracts::CompletionStopReason::maximum_output_tokens);
  EXPECT_EQ(response->output_text, "one");
}

TEST_F(ScriptedWorker, CancelledTurnStopsWithinOneTokenAndKeepsTheSession) {
  auto worker = start_scripted("again and", true);
  ASSERT_TRUE(worker);
  std::stop_source turn;
  std::atomic<int> after_cancel{0};
  std::atomic<bool> cancelled{false};
  DeltaCallback on_delta = [&](std::string_view) {
    if (cancelled.load()) ++after_cancel;
    if (!cancelled.exchange(true)) turn.request_stop();
  };
  auto response = worker->complete_streaming_scoped(request_for("go", 3000), "chat-1", on_delta,
                                                    turn.get_token());
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().code(), "turn_cancelled");
  EXPECT_LE(after_cancel.load(), 1);

  const auto health = worker->health();
  EXPECT_EQ(health.restart_count, 0U);
  EXPECT_EQ(health.failure_count, 0U);
  auto next = worker->complete_streaming_scoped(request_for("go", 3), "chat-1", nullptr);
  ASSERT_TRUE(next.has_value()) << next.error().code();
  EXPECT_EQ(next->output_text, "again andagain");
  EXPECT_GT(next->receipt.prompt_cache->reused_tokens, 0U);
}

TEST_F(ScriptedWorker, ARequestCancelledWhileWaitingItsTurnIsAnsweredAtOnce) {
  auto worker = start_scripted("again and", true);
  ASSERT_TRUE(worker);
  // The first request generates until its own turn is cancelled.
  std::stop_source first_turn;
  std::atomic<bool> first_streaming{false};
  std::atomic<bool> first_answered{false};
  std::thread first([&] {
    auto response = worker->complete_streaming_scoped(
        request_for("go", 3000), std::nullopt, [&](std::string_view) { first_streaming = true; },
        first_turn.get_token());
    first_answered = true;
  });
  ASSERT_TRUE(test_support::eventually([&] { return first_streaming.load(); }));

  std::stop_source second_turn;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the second is queued by then
    second_turn.request_stop();
  });
  auto second = worker->complete_streaming_scoped(request_for("hello"), std::nullopt, nullptr,
                                                  second_turn.get_token());
  const bool answered_before_the_first = !first_answered.load();
  canceller.join();
  first_turn.request_stop();
  first.join();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().code(), "turn_cancelled");
  EXPECT_TRUE(answered_before_the_first);

  // The worker skipped the abandoned request and serves the next one.
  auto next = worker->complete_streaming_scoped(request_for("go", 3), std::nullopt, nullptr);
  ASSERT_TRUE(next.has_value()) << next.error().code();
  EXPECT_EQ(next->output_text, "again andagain");
  EXPECT_EQ(worker->health().failure_count, 0U);
}

// A cancel while a prompt chunk is being evaluated stops that evaluation: the answer comes
// within an eighth of the chunk's own time. The model is slow to evaluate (many wide layers);
// the worker runs on two cores so the chunk's time does not swing with the rest of the machine.
TEST(WorkerCancellation, ACancelDuringAPrefillChunkStopsItsDecode) {
  using Clock = std::chrono::steady_clock;
  test_support::TempDir folder;
  test_support::RandomModelOptions options;
  options.layer_count = 16;
  options.feed_forward_length = 2048;
  const auto model = test_support::write_random_model(folder.path(), "slow.gguf", options);
  std::string words;
  for (int i = 0; i < 140; ++i) words += "word" + std::to_string(i) + " ";
  const LocalCompletionRequest request = request_for(words, 1);

  run_on_cores(2, [&] {
    auto started = GemmaWorker::start(pinned_config(model));
    ASSERT_TRUE(started.has_value()) << started.error().code();
    GemmaWorker& worker = **started;
    // The chunk's own time: the faster of two whole runs (the first also warms up), all prefill
    // but for one sampled token.
    Clock::duration chunk = Clock::duration::max();
    for (int run = 0; run < 2; ++run) {
      const auto start = Clock::now();
      auto whole = worker.complete_streaming_scoped(request, std::nullopt, nullptr);
      chunk = std::min(chunk, Clock::now() - start);
      ASSERT_TRUE(whole.has_value()) << whole.error().code();
      ASSERT_GT(whole->receipt.input_tokens, 400U);
      ASSERT_LE(whole->receipt.input_tokens, 512U);  // one prefill chunk
    }

    std::stop_source turn;
    Clock::time_point cancelled_at;
    std::thread canceller([&] {
      std::this_thread::sleep_for(chunk / 4);
      cancelled_at = Clock::now();
      turn.request_stop();
    });
    auto cancelled =
        worker.complete_streaming_scoped(request, std::nullopt, nullptr, turn.get_token());
    const auto returned_at = Clock::now();
    canceller.join();
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().code(), "turn_cancelled");
    EXPECT_LT(returned_at - cancelled_at, chunk / 8);
  });
}

TEST_F(ScriptedWorker, OverBudgetPromptIsRefusedWithItsCounts) {
  auto worker = start_scripted("x");
  ASSERT_TRUE(worker);
  std::string long_text;
  for (int i = 0; i < 1500; ++i) long_text += "word" + std::to_string(i) + " ";
  auto response =
      worker->complete_streaming_scoped(request_for(long_text, 2000), std::nullopt, nullptr);
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().code(), "local_completion_input_too_large");
  ASSERT_TRUE(response.error().budget().has_value());
  const auto& budget = *response.error().budget();
  EXPECT_EQ(response.error().message(),
            "local completion input exceeds the dedicated context: input=" +
                std::to_string(budget.exact_input_tokens) + " output=2000 context=4096");
  auto fine = worker->complete_streaming_scoped(request_for("short"), std::nullopt, nullptr);
  EXPECT_TRUE(fine.has_value());
}

TEST_F(ScriptedWorker, UnloadThenCompleteReloads) {
  auto worker = start_scripted("ok");
  ASSERT_TRUE(worker);
  ASSERT_TRUE(worker->unload_for_memory_pressure());
  EXPECT_EQ(worker->health().phase, WorkerPhase::unloaded);
  ASSERT_TRUE(worker->unload_for_memory_pressure());
  auto response = worker->complete_streaming_scoped(request_for("hi"), std::nullopt, nullptr);
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->output_text, "ok");
  EXPECT_EQ(worker->health().phase, WorkerPhase::ready);
}

TEST_F(ScriptedWorker, ImageRequestsNeedAVerifiedProjectorAndResetTheCache) {
  auto worker = start_scripted("Seen.");
  ASSERT_TRUE(worker);
  ASSERT_TRUE(worker->complete_streaming_scoped(request_for("hello"), "chat-1", nullptr));

  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
  contracts::LocalVisionInput image{"photo", "image/png", foundation::sha256_hex(png), png};
  auto refused = worker->complete_vision_streaming({request_for("what is this?"), {}}, nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), "local_vision_image_count_invalid");
  // The fixture manifest pins no projector: the image path reports it unavailable.
  auto unavailable =
      worker->complete_vision_streaming({request_for("what is this?"), {image}}, nullptr);
  ASSERT_FALSE(unavailable.has_value());
  EXPECT_EQ(unavailable.error().code(), "local_vision_projector_unavailable");
  EXPECT_FALSE(worker->health().vision_loaded);

  auto after = worker->complete_streaming_scoped(request_for("hello"), "chat-1", nullptr);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->receipt.prompt_cache->reused_tokens, 0U);
}

TEST(WorkerStart, RefusesMissingAlteredOrMisconfiguredModels) {
  test_support::TempDir folder;
  test_support::ScriptedModelOptions options;
  options.script = test_support::fixture_tokens(FixtureVocabulary::gemma4, "x");
  const auto model = test_support::write_scripted_model(folder.path(), "assistant.gguf", options);
  const GemmaWorkerConfig good = pinned_config(model);

  struct Case {
    std::string name;
    std::function<void(GemmaWorkerConfig&)> change;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"watchdog 250 ms", [](auto& c) { c.completion_watchdog = std::chrono::milliseconds(250); },
       "local_completion_config_invalid"},
      {"requested above qualified", [](auto& c) { c.requested_context_tokens = 65536; },
       "local_completion_context_unavailable"},
      {"missing file", [&](auto& c) { c.model_path = folder.path() / "absent.gguf"; },
       "local_model_artifact_invalid"},
      {"not in manifest",
       [&](auto& c) { c = GemmaWorkerConfig::for_model_root(folder.path(), {}); },
       "local_model_artifact_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GemmaWorkerConfig config = good;
    c.change(config);
    auto worker = GemmaWorker::start(config);
    ASSERT_FALSE(worker.has_value());
    EXPECT_EQ(worker.error().code(), c.code);
  }

  // One byte changed: same size, other digest.
  {
    std::fstream file(model, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(-1, std::ios::end);
    file.put('\x7F');
  }
  auto altered = GemmaWorker::start(good);
  ASSERT_FALSE(altered.has_value());
  EXPECT_EQ(altered.error().code(), "local_model_artifact_invalid");

  model_registry::LocalModelBinding binding{"local_model_x", "llama", model, std::string(64, '0'),
                                            false};
  auto registered = GemmaWorkerConfig::for_registered_model(binding, "Other");
  ASSERT_FALSE(registered.has_value());
  EXPECT_EQ(registered.error().code(), "local_completion_model_load_failed");
}

TEST(WorkerStart, RegisteredModelUsesItsEmbeddedTemplate) {
  test_support::TempDir folder;
  test_support::ScriptedModelOptions options;
  options.vocabulary = FixtureVocabulary::qwen2;
  options.script = test_support::fixture_tokens(FixtureVocabulary::qwen2, "Hi there");
  const auto model = test_support::write_scripted_model(folder.path(), "mine.gguf", options);
  model_registry::LocalModelBinding binding{"local_model_mine", "llama", model,
                                            *foundation::sha256_file_hex(model), false};
  for (const auto& [name, generic] :
       std::vector<std::pair<std::string, bool>>{{" Gemma 4 ", false}, {"GEMMA4", false},
                                                 {"Qwen", true}}) {
    auto config = GemmaWorkerConfig::for_registered_model(binding, name);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->generic_chat_template, generic) << name;
  }
  auto config = GemmaWorkerConfig::for_registered_model(binding, "Qwen");
  config->requested_context_tokens = 4096;
  auto worker = GemmaWorker::start(*config);
  ASSERT_TRUE(worker.has_value());
  auto response = (*worker)->complete_streaming_scoped(request_for("hello"), std::nullopt, nullptr);
  ASSERT_TRUE(response.has_value()) << response.error().code();
  EXPECT_EQ(response->output_text, "Hi there");
  EXPECT_EQ(response->receipt.model_sha256, binding.sha256);
}

TEST(WorkerStart, AContextThatCannotBeCreatedIsRetriedOnceOneStepSmaller) {
  const auto hardware = system_hardware::collect_system_hardware_profile();
  const auto capacity = context_capacity::LocalContextCapacity::resolve(
      hardware.physical_memory_gb(), hardware.physical_memory_bytes.has_value(), std::nullopt);
  const auto step = next_context_step(std::max(capacity.effective_context_tokens,
                                               context_capacity::kContentModelContextFloorTokens));
  if (!step) GTEST_SKIP() << "this machine already starts at the smallest context step";
  test_support::TempDir folder;
  test_support::ScriptedModelOptions options;
  options.script = test_support::fixture_tokens(FixtureVocabulary::gemma4, "Hi");
  GemmaWorkerConfig config =
      pinned_config(test_support::write_scripted_model(folder.path(), "assistant.gguf", options));
  config.requested_context_tokens.reset();
  config.context_tokens_ceiling = *step;

  auto worker = GemmaWorker::start(config);
  ASSERT_TRUE(worker.has_value()) << worker.error().code();
  const std::string fallback(context_capacity::kContextCapacityFallback);
  EXPECT_EQ((*worker)->context_tokens(), *step);
  EXPECT_EQ((*worker)->capacity().effective_context_tokens, *step);
  EXPECT_EQ((*worker)->capacity().fallback_reason_code, fallback);
  EXPECT_EQ((*worker)->health().context_fallback_reason_code, fallback);
  auto response = (*worker)->complete_streaming_scoped(request_for("hello"), std::nullopt, nullptr);
  ASSERT_TRUE(response.has_value()) << response.error().code();
  EXPECT_EQ(response->receipt.context_fallback_reason_code, fallback);

  // The step after that would fit, but the start does not retry a second time.
  config.context_tokens_ceiling = *step - 1;
  auto refused = GemmaWorker::start(config);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), "local_completion_context_unavailable");

  // A requested size is never retried smaller, though the next step would fit.
  config.requested_context_tokens = *step;
  auto requested = GemmaWorker::start(config);
  ASSERT_FALSE(requested.has_value());
  EXPECT_EQ(requested.error().code(), "local_completion_context_unavailable");
}

TEST(WorkerPolicy, WatchdogsContextStepsAndLogging) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  EXPECT_EQ(completion_watchdog_in_force(seconds(120), 8192, 1), seconds(120));
  EXPECT_EQ(completion_watchdog_in_force(seconds(120), 12288, 1), seconds(180));
  EXPECT_EQ(completion_watchdog_in_force(seconds(120), 20000, 1), seconds(240));
  EXPECT_EQ(completion_watchdog_in_force(seconds(120), 4096, 4), seconds(480));
  EXPECT_EQ(startup_watchdog_in_force(seconds(120), 9'000'000'000ULL, 1), seconds(300));
  EXPECT_EQ(startup_watchdog_in_force(seconds(120), 25'000'000'000ULL, 1), seconds(600));
  EXPECT_EQ(startup_watchdog_in_force(seconds(700), 1000, 1), seconds(700));
  const std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> steps = {
      {32768, 16384}, {16384, 12288}, {12289, 12288}, {12288, 8192}, {8192, 4096},
      {4097, 4096},   {4096, std::nullopt}};
  for (const auto& [effective, next] : steps) EXPECT_EQ(next_context_step(effective), next);
  EXPECT_TRUE(llama_logging_enabled("1"));
  for (const char* value : {"true", "01", "", " 1"}) EXPECT_FALSE(llama_logging_enabled(value));
  EXPECT_FALSE(llama_logging_enabled(std::nullopt));
}

}  // namespace
}  // namespace vask::inference::worker
