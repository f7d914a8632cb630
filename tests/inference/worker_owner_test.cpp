#include "inference/worker_owner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_digest.hpp"
#include "support/gguf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::inference::worker {
namespace {

using contracts::LocalChatRole;

// A registered scripted model answering "Back.", and a request for it.
class OwnedWorker : public testing::Test {
 protected:
  void SetUp() override {
    test_support::ScriptedModelOptions options;
    options.script = test_support::fixture_tokens(test_support::FixtureVocabulary::gemma4, "Back.");
    const auto model = test_support::write_scripted_model(folder_.path(), "m.gguf", options);
    model_registry::LocalModelBinding binding{"local_model_m", "llama", model,
                                              *foundation::sha256_file_hex(model), false};
    auto config = GemmaWorkerConfig::for_registered_model(binding, "gemma4");
    ASSERT_TRUE(config.has_value());
    config_ = std::move(*config);
    config_.requested_context_tokens = 4096;
    request_.request_id = "owner";
    request_.messages = {{LocalChatRole::user, "hello"}};
    request_.context_limit_tokens = 4096;
    request_.sampling_profile = contracts::LocalCompletionSamplingProfile::deterministic;
  }

  // Ends the owner's worker: three contained faults spend its restart budget.
  void exhaust(GemmaWorkerOwner& owner) {
    const DeltaCallback throwing = [](std::string_view) { throw std::runtime_error("fault"); };
    for (int fault = 0; fault < 3; ++fault) {
      auto failed = owner.complete_streaming_scoped(request_, std::nullopt, throwing);
      EXPECT_FALSE(failed.has_value());
    }
  }

  test_support::TempDir folder_;
  GemmaWorkerConfig config_;
  contracts::LocalCompletionRequest request_;
};

TEST_F(OwnedWorker, ReplacesAnEndedWorkerABoundedNumberOfTimesPerHour) {
  std::vector<std::string> events;
  auto now = std::chrono::steady_clock::time_point{};
  GemmaWorkerOwner owner(
      config_,
      [&](std::string_view event, std::string_view, std::size_t) { events.emplace_back(event); },
      [&] { return now; });
  ASSERT_TRUE(owner.start());

  for (std::size_t round = 1; round <= kMaxReplacementsPerHour; ++round) {
    SCOPED_TRACE(round);
    exhaust(owner);
    auto served = owner.complete_streaming_scoped(request_, std::nullopt, nullptr);
    ASSERT_TRUE(served.has_value()) << served.error().code();
    EXPECT_EQ(served->output_text, "Back.");
    EXPECT_EQ(owner.recent_replacements(), round);
  }
  exhaust(owner);
  auto refused = owner.complete_streaming_scoped(request_, std::nullopt, nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), "local_completion_worker_unavailable");
  EXPECT_EQ(events.back(), "local_inference.worker_replacement_refused");

  now += std::chrono::minutes(61);
  auto after_an_hour = owner.complete_streaming_scoped(request_, std::nullopt, nullptr);
  ASSERT_TRUE(after_an_hour.has_value());
  EXPECT_EQ(std::count(events.begin(), events.end(), "local_inference.worker_replaced"), 4);
}

TEST_F(OwnedWorker, TwoCallersFindingTheWorkerEndedShareOneReplacement) {
  std::mutex events_mutex;
  std::vector<std::string> events;
  GemmaWorkerOwner owner(config_, [&](std::string_view event, std::string_view, std::size_t) {
    std::lock_guard lock(events_mutex);
    events.emplace_back(event);
  });
  ASSERT_TRUE(owner.start());
  exhaust(owner);

  std::latch together(2);
  std::vector<std::string> outputs(2);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < 2; ++i) {
    callers.emplace_back([&, i] {
      together.arrive_and_wait();
      auto served = owner.complete_streaming_scoped(request_, std::nullopt, nullptr);
      outputs[i] = served ? served->output_text : served.error().code();
    });
  }
  for (std::thread& caller : callers) caller.join();

  EXPECT_EQ(outputs, std::vector<std::string>(2, "Back."));
  EXPECT_EQ(owner.recent_replacements(), 1U);
  EXPECT_EQ(events, std::vector<std::string>{"local_inference.worker_replaced"});
}

}  // namespace
}  // namespace vask::inference::worker
