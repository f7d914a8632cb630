#include "inference/worker_owner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/file_digest.hpp"
#include "support/gguf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::inference::worker {
namespace {

using contracts::LocalChatRole;

TEST(GemmaWorkerOwner, ReplacesAnEndedWorkerABoundedNumberOfTimesPerHour) {
  test_support::TempDir folder;
  test_support::ScriptedModelOptions options;
  options.script = test_support::fixture_tokens(test_support::FixtureVocabulary::gemma4, "Back.");
  const auto model = test_support::write_scripted_model(folder.path(), "m.gguf", options);
  model_registry::LocalModelBinding binding{"local_model_m", "llama", model,
                                            *foundation::sha256_file_hex(model), false};
  auto config = GemmaWorkerConfig::for_registered_model(binding, "gemma4");
  ASSERT_TRUE(config.has_value());
  config->requested_context_tokens = 4096;

  std::vector<std::string> events;
  auto now = std::chrono::steady_clock::time_point{};
  GemmaWorkerOwner owner(
      *config, [&](std::string_view event, std::string_view, std::size_t) { events.emplace_back(event); },
      [&] { return now; });
  ASSERT_TRUE(owner.start());

  contracts::LocalCompletionRequest request;
  request.request_id = "owner";
  request.messages = {{LocalChatRole::user, "hello"}};
  request.context_limit_tokens = 4096;
  request.sampling_profile = contracts::LocalCompletionSamplingProfile::deterministic;
  const DeltaCallback throwing = [](std::string_view) { throw std::runtime_error("fault"); };
  auto exhaust = [&] {
    for (int fault = 0; fault < 3; ++fault) {
      auto failed = owner.complete_streaming_scoped(request, std::nullopt, throwing);
      EXPECT_FALSE(failed.has_value());
    }
  };

  for (std::size_t round = 1; round <= kMaxReplacementsPerHour; ++round) {
    SCOPED_TRACE(round);
    exhaust();
    auto served = owner.complete_streaming_scoped(request, std::nullopt, nullptr);
    ASSERT_TRUE(served.has_value()) << served.error().code();
    EXPECT_EQ(served->output_text, "Back.");
    EXPECT_EQ(owner.recent_replacements(), round);
  }
  exhaust();
  auto refused = owner.complete_streaming_scoped(request, std::nullopt, nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), "local_completion_worker_unavailable");
  EXPECT_EQ(events.back(), "local_inference.worker_replacement_refused");

  now += std::chrono::minutes(61);
  auto after_an_hour = owner.complete_streaming_scoped(request, std::nullopt, nullptr);
  ASSERT_TRUE(after_an_hour.has_value());
  EXPECT_EQ(std::count(events.begin(), events.end(), "local_inference.worker_replaced"), 4);
}

}  // namespace
}  // namespace vask::inference::worker
