#include "model_supply/model_downloads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/digest.hpp"
#include "model_supply/verified_artifacts.hpp"
#include "network/airgap.hpp"
#include "support/eventually.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace vask::model_supply {
namespace {

using test_support::LoopbackServer;
using test_support::ScriptedReply;

constexpr std::string_view kArtifact = "fixture.model";
constexpr std::string_view kPath = "/models/fixture.gguf";

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// Splits `bytes` into pieces of `size`, the last one shorter.
std::vector<std::string> pieces_of(std::string_view bytes, std::size_t size) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    pieces.emplace_back(bytes.substr(at, size));
  }
  return pieces;
}

ScriptedReply streamed(int status, std::string_view bytes,
                       std::vector<std::pair<std::string, std::string>> headers = {}) {
  ScriptedReply reply;
  reply.status = status;
  reply.content_type = "application/octet-stream";
  reply.headers = std::move(headers);
  reply.pieces = pieces_of(bytes, 16 * 1024);
  reply.stream = true;
  return reply;
}

class ModelDownloadsTest : public ::testing::Test {
 protected:
  void TearDown() override { network::airgap::deactivate(); }

  // A manifest with the fixture artifact pinned to `content` at the server, and one unpinned.
  ModelManifest manifest(std::string_view url_path = kPath) const {
    ModelManifest result;
    result.schema_version = 1;
    result.artifacts.push_back(ModelArtifact{std::string(kArtifact), "fixture.gguf",
                                             server_.origin() + std::string(url_path),
                                             foundation::sha256_hex(content_), content_.size()});
    result.artifacts.push_back(
        ModelArtifact{"fixture.unpinned", "later.gguf", server_.origin() + "/later", {}, {}});
    return result;
  }

  std::unique_ptr<ModelDownloads> downloads(DownloadSettings settings = {}) {
    settings.allow_loopback_http = true;
    settings.progress_interval = std::chrono::milliseconds(0);
    return std::make_unique<ModelDownloads>(root(), manifest(), std::move(settings));
  }

  std::filesystem::path root() const { return folder_.path() / "models"; }
  std::filesystem::path placed() const { return root() / "fixture.gguf"; }
  std::filesystem::path partial() const { return root() / "fixture.gguf.part"; }

  // Starts the fixture's download and waits for its end.
  DownloadStatus run(ModelDownloads& downloads) {
    std::promise<DownloadStatus> finished;
    auto started = downloads.start(
        kArtifact,
        [this](const DownloadProgress& progress) {
          std::lock_guard lock(mutex_);
          progress_.push_back(progress.received_bytes);
        },
        [&finished](const DownloadStatus& status) { finished.set_value(status); });
    EXPECT_TRUE(started.has_value()) << started.error().message;
    if (!started) return {};
    auto future = finished.get_future();
    EXPECT_EQ(future.wait_for(test_support::kHung), std::future_status::ready);
    return future.get();
  }

  void write_partial(std::string_view bytes) {
    std::filesystem::create_directories(root());
    std::ofstream(partial(), std::ios::binary) << bytes;
  }

  std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  const std::string content_ = random_bytes(200 * 1024 + 17);
  test_support::TempDir folder_;
  LoopbackServer server_;
  std::mutex mutex_;
  std::vector<std::uint64_t> progress_;
};

TEST_F(ModelDownloadsTest, ACompleteDownloadIsVerifiedPlacedAndRecorded) {
  server_.serve(std::string(kPath), streamed(200, content_));
  auto manager = downloads();
  const DownloadStatus done = run(*manager);
  EXPECT_EQ(done.state, DownloadState::completed) << done.error_message.value_or("");
  EXPECT_EQ(done.received_bytes, content_.size());
  EXPECT_EQ(read(placed()), content_);
  EXPECT_FALSE(std::filesystem::exists(partial()));
  EXPECT_EQ(std::filesystem::status(placed()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(artifact_file_state(root(), manifest().artifacts[0]), ArtifactFileState::ready);
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), content_.size());
  EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
  EXPECT_EQ(server_.requests().at(0).headers.count("range"), 0u);
}

TEST_F(ModelDownloadsTest, ACutTransferResumesWithARangeRequest) {
  ScriptedReply cut = streamed(200, content_);
  cut.cut_after = 3;
  const std::size_t kept = 3 * 16 * 1024;
  server_.serve_in_turn(
      std::string(kPath),
      {cut, streamed(206, std::string_view(content_).substr(kept),
                     {{"Content-Range", "bytes " + std::to_string(kept) + "-" +
                                            std::to_string(content_.size() - 1) + "/" +
                                            std::to_string(content_.size())}})});
  auto manager = downloads();
  const DownloadStatus first = run(*manager);
  EXPECT_EQ(first.state, DownloadState::failed);
  EXPECT_EQ(first.error_code, std::string(kDownloadFailed));
  EXPECT_EQ(read(partial()), content_.substr(0, kept)) << "the received part is kept";
  EXPECT_EQ(manager->status(kArtifact)->state, DownloadState::failed);

  const DownloadStatus second = run(*manager);
  EXPECT_EQ(second.state, DownloadState::completed) << second.error_message.value_or("");
  ASSERT_EQ(server_.request_count(), 2u);
  EXPECT_EQ(server_.requests()[1].headers.at("range"), "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(read(placed()), content_);
}

TEST_F(ModelDownloadsTest, AServerIgnoringTheRangeRestartsTheFile) {
  write_partial(std::string(1000, 'z'));  // kept bytes that a restart must drop
  server_.serve(std::string(kPath), streamed(200, content_));
  auto manager = downloads();
  EXPECT_EQ(manager->status(kArtifact)->received_bytes, 1000u);
  const DownloadStatus done = run(*manager);
  EXPECT_EQ(done.state, DownloadState::completed) << done.error_message.value_or("");
  EXPECT_EQ(server_.requests().at(0).headers.at("range"), "bytes=1000-");
  EXPECT_EQ(read(placed()), content_);
}

TEST_F(ModelDownloadsTest, BadTransfersNeverTakeTheArtifactsName) {
  std::string flipped = content_;
  flipped[flipped.size() / 2] ^= 0x01;
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::string code;
    bool partial_kept;
  };
  const Case cases[] = {
      {"one flipped byte", streamed(200, flipped), std::string(kDigestMismatch), false},
      {"more than the pinned size", streamed(200, content_ + "x"), std::string(kDownloadFailed),
       true},
      {"a resumed answer at another place", streamed(206, content_, {{"Content-Range", "x"}}),
       std::string(kDownloadFailed), true},
      {"a server error", streamed(500, "no"), std::string(kDownloadFailed), true},
      {"a redirect to plain HTTP elsewhere",
       streamed(302, "", {{"Location", "http://example.com/f.gguf"}}),
       std::string(kDownloadFailed), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root());
    server_.serve(std::string(kPath), c.reply);
    auto manager = downloads();
    const DownloadStatus done = run(*manager);
    EXPECT_EQ(done.state, DownloadState::failed);
    EXPECT_EQ(done.error_code, c.code);
    EXPECT_FALSE(std::filesystem::exists(placed()));
    EXPECT_EQ(std::filesystem::exists(partial()), c.partial_kept);
  }
}

TEST_F(ModelDownloadsTest, RedirectsAreFollowedAFewTimes) {
  server_.serve("/hop1", streamed(302, "", {{"Location", "/hop2"}}));
  server_.serve("/hop2", streamed(307, "", {{"Location", server_.origin() + std::string(kPath)}}));
  server_.serve(std::string(kPath), streamed(200, content_));
  {
    auto manager = std::make_unique<ModelDownloads>(
        root(), manifest("/hop1"), DownloadSettings{{}, free_space_of, {}, true});
    EXPECT_EQ(run(*manager).state, DownloadState::completed);
  }
  std::filesystem::remove_all(root());
  server_.serve("/loop", streamed(302, "", {{"Location", "/loop"}}));
  auto looping = std::make_unique<ModelDownloads>(root(), manifest("/loop"),
                                                  DownloadSettings{{}, free_space_of, {}, true});
  const DownloadStatus done = run(*looping);
  EXPECT_EQ(done.state, DownloadState::failed);
  EXPECT_EQ(server_.requests().size(), 3u + 1u + kMaxRedirects);
}

TEST_F(ModelDownloadsTest, RefusalsComeBeforeAnyRequest) {
  server_.serve(std::string(kPath), streamed(200, content_));
  struct Case {
    std::string name;
    std::string artifact;
    bool air_gap;
    std::uint64_t free_bytes;
    std::string code;
  };
  const std::uint64_t plenty = 1ULL << 40;
  const Case cases[] = {
      {"unknown artifact", "fixture.other", false, plenty, std::string(kArtifactUnknown)},
      {"unpinned artifact", "fixture.unpinned", false, plenty, std::string(kArtifactUnpinned)},
      {"air gap on", std::string(kArtifact), true, plenty, "air_gap_mode_active"},
      {"low space", std::string(kArtifact), false, content_.size() + kDownloadSpaceMargin - 1,
       std::string(kInsufficientSpace)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.air_gap) network::airgap::activate();
    DownloadSettings settings;
    settings.free_space = [&](const std::filesystem::path&) { return c.free_bytes; };
    auto manager = downloads(settings);
    auto refused = manager->start(c.artifact, {}, {});
    network::airgap::deactivate();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, c.code);
  }
  EXPECT_EQ(server_.connection_count(), 0u);
}

TEST_F(ModelDownloadsTest, AirGapOrCancelMidDownloadStopsAndKeepsThePart) {
  for (const bool air_gap : {true, false}) {
    SCOPED_TRACE(air_gap ? "air gap" : "cancel");
    std::filesystem::remove_all(root());
    std::promise<void> first_piece_sent;
    std::promise<void> stopped;
    auto stopped_future = stopped.get_future().share();
    ScriptedReply slow = streamed(200, content_);
    bool signalled = false;
    slow.before_piece = [&](std::size_t) {
      if (!signalled) {
        signalled = true;
        first_piece_sent.set_value();
      }
      stopped_future.wait_for(std::chrono::seconds(5));
    };
    server_.serve(std::string(kPath), slow);
    auto manager = downloads();
    std::promise<DownloadStatus> finished;
    ASSERT_TRUE(manager->start(kArtifact, {}, [&](const DownloadStatus& status) {
      finished.set_value(status);
    }));
    first_piece_sent.get_future().wait();
    if (air_gap) {
      network::airgap::activate();  // returns once the download gave its permit back
    } else {
      ASSERT_TRUE(manager->cancel(kArtifact).has_value());
    }
    const DownloadStatus done = finished.get_future().get();
    stopped.set_value();
    network::airgap::deactivate();
    EXPECT_EQ(done.state, air_gap ? DownloadState::failed : DownloadState::cancelled);
    EXPECT_EQ(done.error_code,
              air_gap ? std::string("air_gap_mode_active") : std::string(kDownloadCancelled));
    EXPECT_TRUE(std::filesystem::exists(partial()));
    EXPECT_FALSE(std::filesystem::exists(placed()));
  }
}

// Shut-down ends the running download before it returns, its finish sink called, and refuses
// every later start.
TEST_F(ModelDownloadsTest, ShutdownCancelsAndWaitsForTheDownloadThenRefusesStarts) {
  std::promise<void> first_piece_sent;
  std::promise<void> stopped;
  auto stopped_future = stopped.get_future().share();
  ScriptedReply slow = streamed(200, content_);
  std::atomic<bool> signalled{false};
  slow.before_piece = [&](std::size_t) {
    if (!signalled.exchange(true)) first_piece_sent.set_value();
    stopped_future.wait_for(std::chrono::seconds(5));
  };
  server_.serve(std::string(kPath), slow);
  auto manager = downloads();
  std::optional<DownloadStatus> finished;  // written on the download's thread, read after it ended
  ASSERT_TRUE(manager->start(kArtifact, {}, [&](const DownloadStatus& status) {
    finished = status;
  }));
  first_piece_sent.get_future().wait();
  manager->shutdown();
  stopped.set_value();
  ASSERT_TRUE(finished.has_value()) << "shutdown returned before the download had ended";
  EXPECT_EQ(finished->state, DownloadState::cancelled);
  EXPECT_TRUE(std::filesystem::exists(partial()));
  auto refused = manager->start(kArtifact, {}, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, kDownloadCancelled);
}

TEST_F(ModelDownloadsTest, ASecondStartJoinsTheRunningDownload) {
  std::promise<void> release;
  auto released = release.get_future().share();
  ScriptedReply slow = streamed(200, content_);
  slow.before_piece = [released](std::size_t) { released.wait(); };
  server_.serve(std::string(kPath), slow);
  auto manager = downloads();
  std::promise<DownloadStatus> finished;
  ASSERT_TRUE(manager->start(kArtifact, {}, [&](const DownloadStatus& status) {
    finished.set_value(status);
  }));
  auto again = manager->start(kArtifact, {}, {});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->state, DownloadState::downloading);
  release.set_value();
  EXPECT_EQ(finished.get_future().get().state, DownloadState::completed);
  EXPECT_EQ(server_.request_count(), 1u);
}

}  // namespace
}  // namespace vask::model_supply
