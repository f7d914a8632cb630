// Downloading a pinned manifest artifact into the model root: each download on a thread of its
// own holding an egress permit, written to "<file>.part" (0600) and hashed while it is written,
// resumed with a Range request, and moved to its file name only once its SHA-256 matches the pin.
//
// Thread safety: every method may be called from any thread. One download per artifact runs at a
// time; starting one that runs joins it. Destroying the object shuts it down (see shutdown()).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/error.hpp"
#include "foundation/record.hpp"
#include "http/http_client.hpp"
#include "model_download/model_manifest.hpp"

namespace vask::model_supply {

inline constexpr std::string_view kArtifactUnknown = "artifact_unknown";
inline constexpr std::string_view kArtifactUnpinned = "artifact_unpinned";
inline constexpr std::string_view kDownloadUnavailable = "model_download_unavailable";
inline constexpr std::string_view kInsufficientSpace = "model_download_insufficient_space";
inline constexpr std::string_view kDownloadFailed = "model_download_failed";
inline constexpr std::string_view kDigestMismatch = "model_download_digest_mismatch";
inline constexpr std::string_view kDownloadCancelled = "model_download_cancelled";
inline constexpr std::string_view kModelDownloadProgressEvent = "model-download-progress";

// Free bytes beyond the missing ones that a download leaves on the disk.
inline constexpr std::uint64_t kDownloadSpaceMargin = 64ULL << 20;
inline constexpr int kMaxRedirects = 5;

enum class DownloadState { idle, downloading, verifying, completed, failed, cancelled };

constexpr auto enum_texts(DownloadState) {
  using enum DownloadState;
  return std::to_array<foundation::EnumText<DownloadState>>(
      {{idle, "idle"}, {downloading, "downloading"}, {verifying, "verifying"},
       {completed, "completed"}, {failed, "failed"}, {cancelled, "cancelled"}});
}

struct DownloadProgress {
  std::string artifact_id;
  std::uint64_t received_bytes = 0;
  std::uint64_t total_bytes = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DownloadProgress;
    return closed_record("DownloadProgress",
                         required(&T::artifact_id, "artifactId"),
                         required(&T::received_bytes, "receivedBytes"),
                         required(&T::total_bytes, "totalBytes"));
  }
};

struct DownloadStatus {
  std::string artifact_id;
  DownloadState state = DownloadState::idle;
  std::uint64_t received_bytes = 0;  // for idle, the bytes a resumed download keeps
  std::uint64_t total_bytes = 0;
  std::optional<std::string> error_code;  // set for failed and cancelled
  std::optional<std::string> error_message;

  friend bool operator==(const DownloadStatus&, const DownloadStatus&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DownloadStatus;
    return closed_record("DownloadStatus",
                         required(&T::artifact_id, "artifactId"),
                         required(&T::state, "state"),
                         required(&T::received_bytes, "receivedBytes"),
                         required(&T::total_bytes, "totalBytes"),
                         optional(&T::error_code, "errorCode"),
                         optional(&T::error_message, "errorMessage"));
  }
};

// Free bytes on the file system holding a folder; nothing when it cannot be told.
using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

// statvfs: the blocks available to this user.
std::optional<std::uint64_t> free_space_of(const std::filesystem::path& folder);

struct DownloadSettings {
  http::ClientSettings client{std::chrono::seconds(15), std::nullopt, std::chrono::seconds(60),
                              512 * 1024};
  FreeSpaceProbe free_space = free_space_of;
  std::chrono::milliseconds progress_interval{250};
  // Test seam: plain HTTP to a loopback host is admitted (never set by the program itself).
  bool allow_loopback_http = false;
};

class ModelDownloads {
 public:
  // Called on the download's thread: with progress a few times a second and once at the end of
  // the transfer; with the final status once the download has ended, whatever its outcome.
  using ProgressSink = std::function<void(const DownloadProgress&)>;
  using FinishSink = std::function<void(const DownloadStatus&)>;

  ModelDownloads(std::filesystem::path model_root, ModelManifest manifest,
                 DownloadSettings settings = {});
  ModelDownloads(const ModelDownloads&) = delete;
  ModelDownloads& operator=(const ModelDownloads&) = delete;
  ~ModelDownloads();

  // Starts downloading `artifact_id`, or joins the download of it that runs, and answers at once
  // with its status. Nothing is requested when any check fails, in this order: artifact_unknown;
  // artifact_unpinned (no trust on first use); model_download_unavailable (the manifest names no
  // usable URL); air_gap_mode_active; model_download_insufficient_space (missing bytes plus
  // kDownloadSpaceMargin not free, or free space unknown); model_download_failed when the model
  // root or the partial file cannot be prepared.
  foundation::Result<DownloadStatus> start(std::string_view artifact_id, ProgressSink progress,
                                           FinishSink finish);

  // Asks the running download of `artifact_id` to stop (its partial file is kept) and answers its
  // status; a download that does not run is answered as it stands. Error: artifact_unknown.
  foundation::Result<DownloadStatus> cancel(std::string_view artifact_id);

  // The status of `artifact_id`. Error: artifact_unknown.
  foundation::Result<DownloadStatus> status(std::string_view artifact_id) const;

  // Stops for good: later starts fail with model_download_cancelled, and every running download
  // is cancelled (its partial file kept) and waited for, its finish sink called. Called on a
  // download's own thread (from one of its sinks), it does not wait for that one download.
  // Idempotent.
  void shutdown();

 private:
  struct Download;

  std::filesystem::path model_root_;
  ModelManifest manifest_;
  DownloadSettings settings_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Download>, std::less<>> downloads_;
  bool shut_down_ = false;  // guarded by mutex_
};

}  // namespace vask::model_supply
