// Quitting while a model downloads: the shut-down cancels the download and waits for it, so that
// the application is released and no download thread runs on into the end of the process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "foundation/digest.hpp"
#include "lib/application_commands.hpp"
#include "lib/setup_hook.hpp"
#include "support/eventually.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace vask::lib {
namespace {

using foundation::Json;
using namespace std::chrono_literals;

constexpr std::string_view kArtifact = "fixture.slow";

struct ProgressLog {
  std::mutex mutex;
  std::size_t events = 0;
};

// A file of 256 pieces of 4 KiB, served one piece every 10 ms: the download runs for seconds.
test_support::ScriptedReply slow_reply(const std::string& bytes) {
  test_support::ScriptedReply reply;
  reply.content_type = "application/octet-stream";
  for (std::size_t at = 0; at < bytes.size(); at += 4096) {
    reply.pieces.push_back(bytes.substr(at, 4096));
  }
  reply.stream = true;
  reply.pause_between_pieces = 10ms;
  return reply;
}

TEST(DownloadShutdownTest, QuittingMidDownloadCancelsItAndReleasesTheApplication) {
  test_support::TempDir dir;
  const std::string bytes(256 * 4096, 'm');
  test_support::LoopbackServer server;
  server.serve("/slow.gguf", slow_reply(bytes));

  auto paths = platform::resolve_app_paths(
      platform::Environment({{"VASK_ZELK2_ISOLATED_DATA_ROOT", (dir.path() / "root").string()}}));
  ASSERT_TRUE(paths.has_value());
  SetupSettings settings;
  settings.paths = *paths;
  settings.application_options = {1, 1, 2};
  model_supply::ModelSupplySettings supply;
  supply.model_root = dir.path() / "models";
  supply.manifest.schema_version = 1;
  supply.manifest.artifacts.push_back(
      model_supply::ModelArtifact{std::string(kArtifact), "slow.gguf",
                                  server.origin() + "/slow.gguf", foundation::sha256_hex(bytes),
                                  bytes.size()});
  supply.download.allow_loopback_http = true;
  supply.download.progress_interval = 0ms;
  settings.model_supply = std::move(supply);
  auto progress = std::make_shared<ProgressLog>();
  settings.windows.emplace_back(kMainWindow, [progress](std::string_view event, const Json&) {
    if (event != model_supply::kModelDownloadProgressEvent) return;
    std::lock_guard lock(progress->mutex);
    ++progress->events;
  });
  for (BootstrapStage& stage : native_bootstrap_stages()) {
    if (stage.name == kDatabaseStage) settings.stages = {std::move(stage)};
  }

  auto outcome = run_setup_hook(std::move(settings));
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  auto running = std::move(std::get<std::unique_ptr<RunningApplication>>(*outcome));
  running->wait_for_bootstrap();
  const desktop::Answer started = running->application().invoke(
      kMainWindow, "download_model_artifact", Json{{"artifactId", kArtifact}});
  ASSERT_TRUE(started.has_value()) << started.error();
  ASSERT_EQ(started->at("state"), "downloading");
  ASSERT_TRUE(test_support::eventually([&] {
    std::lock_guard lock(progress->mutex);
    return progress->events >= 2;
  }));

  const desktop::WeakAppHandle app = running->application().handle().weak();
  running->shutdown();
  EXPECT_FALSE(app.lock()) << "a download still holds the application";
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "models" / "slow.gguf.part"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "models" / "slow.gguf"));
}

}  // namespace
}  // namespace vask::lib
