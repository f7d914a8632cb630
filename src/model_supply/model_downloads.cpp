#include "model_supply/model_downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <utility>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/private_files.hpp"
#include "foundation/thread_name.hpp"
#include "foundation/unique_fd.hpp"
#include "http/url_parts.hpp"
#include "model_supply/pipelined_sha256.hpp"
#include "model_supply/verified_artifacts.hpp"
#include "network/airgap.hpp"
#include "startup/model_file_lock.hpp"

namespace vask::model_supply {

namespace {

using foundation::Error;
using foundation::Result;
using foundation::Status;

constexpr std::size_t kHashPieceBytes = 1 << 20;
// Written data is handed to the disk in steps of this size while the transfer runs, so that the
// final fsync has little left to wait for.
constexpr std::uint64_t kWritebackStep = 16ULL << 20;

std::unexpected<Error> failure(std::string_view code, std::string message) {
  return foundation::fail(std::string(code), std::move(message));
}

std::filesystem::path partial_path(const std::filesystem::path& model_root,
                                   const ModelArtifact& artifact) {
  return model_root / (artifact.file_name + ".part");
}

// `location` (absolute, or relative to `base`) when the download may go there: an https URL, or
// with `allow_loopback_http` a plain http URL to a loopback host. Nothing otherwise.
std::optional<std::string> admitted_url(std::string_view base, std::string_view location,
                                        bool allow_loopback_http) {
  std::optional<http::UrlParts> url = http::parse_url(location, base);
  if (!url || url->has_credentials) return std::nullopt;
  const bool loopback_http =
      url->scheme == "http" && allow_loopback_http && http::is_loopback_host(url->host);
  if (url->scheme != "https" && !loopback_http) return std::nullopt;
  return std::move(url->url);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return failure(kDownloadFailed, "the model file could not be written");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Hashes the first `length` bytes of `fd` into `stream`.
Status hash_prefix(int fd, std::uint64_t length, PipelinedSha256& stream) {
  std::vector<char> piece(kHashPieceBytes);
  std::uint64_t offset = 0;
  while (offset < length) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - offset));
    const ssize_t count = ::pread(fd, piece.data(), wanted, static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return failure(kDownloadFailed, "the partial model file could not be read");
    stream.add(std::string_view(piece.data(), static_cast<std::size_t>(count)));
    offset += static_cast<std::uint64_t>(count);
  }
  return {};
}

// "bytes <first>-<last>/<total>" naming exactly the rest of the file from `first`.
bool content_range_continues(std::string_view range, std::uint64_t first, std::uint64_t total) {
  const std::string expected = "bytes " + std::to_string(first) + "-" + std::to_string(total - 1) +
                               "/" + std::to_string(total);
  return range == expected;
}

}  // namespace

std::optional<std::uint64_t> free_space_of(const std::filesystem::path& folder) {
  struct statvfs figures {};
  if (::statvfs(folder.c_str(), &figures) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(figures.f_bavail) * figures.f_frsize;
}

struct ModelDownloads::Download {
  ModelArtifact artifact;
  std::mutex mutex;  // guards status
  DownloadStatus status;
  std::atomic<bool> cancel_requested{false};
  std::jthread thread;

  DownloadStatus snapshot() {
    std::lock_guard lock(mutex);
    return status;
  }

  void set(DownloadState state, std::optional<Error> error = std::nullopt) {
    std::lock_guard lock(mutex);
    status.state = state;
    status.error_code = error ? std::optional(error->code) : std::nullopt;
    status.error_message = error ? std::optional(error->message) : std::nullopt;
  }

  void set_received(std::uint64_t received) {
    std::lock_guard lock(mutex);
    status.received_bytes = received;
  }

  bool running() {
    std::lock_guard lock(mutex);
    return status.state == DownloadState::downloading || status.state == DownloadState::verifying;
  }
};

namespace {

// One transfer of the rest of the file into `file`, following redirects; the stream and the
// received count follow what the file holds.
class Transfer final : public http::ResponseHandler {
 public:
  Transfer(int file, std::unique_ptr<PipelinedSha256>& stream, std::uint64_t received,
           std::uint64_t total)
      : file_(file), stream_(stream), received_(received), written_back_(received), total_(total) {}

  bool on_head(const http::ResponseHead& head) override {
    if (head.status >= 300 && head.status < 400) {
      const auto location = head.header("location");
      if (!location) return refuse("the server redirected without a location");
      redirect_ = std::string(*location);
      return false;
    }
    if (head.status == 206) {
      const auto range = head.header("content-range");
      if (!range || !content_range_continues(*range, received_, total_)) {
        return refuse("the server resumed at another place than asked");
      }
      return true;
    }
    if (head.status == 200) return restart();
    return refuse("the server answered with status " + std::to_string(head.status));
  }

  bool on_body(std::string_view bytes) override {
    if (bytes.size() > total_ - received_) {
      return refuse("the server sent more than the pinned size");
    }
    if (auto written = write_all(file_, bytes); !written) return refuse(written.error().message);
    stream_->add(bytes);
    received_ += bytes.size();
    if (received_ - written_back_ >= kWritebackStep) {
      // Starts the write-back of what is written so far without waiting for it.
      ::sync_file_range(file_, static_cast<off_t>(written_back_),
                        static_cast<off_t>(received_ - written_back_), SYNC_FILE_RANGE_WRITE);
      written_back_ = received_;
    }
    if (on_received) on_received(received_);
    return true;
  }

  std::uint64_t received() const { return received_; }
  const std::optional<std::string>& redirect() const { return redirect_; }
  const std::optional<std::string>& refusal() const { return refusal_; }
  void clear_redirect() { redirect_.reset(); }

  std::function<void(std::uint64_t)> on_received;

 private:
  bool refuse(std::string why) {
    refusal_ = std::move(why);
    return false;
  }

  // A server that ignores the range sends the whole file: start it again from its first byte.
  bool restart() {
    auto stream = PipelinedSha256::start();
    if (!stream) return refuse(stream.error().message);
    if (::ftruncate(file_, 0) != 0 || ::lseek(file_, 0, SEEK_SET) != 0) {
      return refuse("the partial model file could not be reset");
    }
    stream_ = std::move(*stream);
    received_ = 0;
    written_back_ = 0;
    if (on_received) on_received(0);
    return true;
  }

  int file_;
  std::unique_ptr<PipelinedSha256>& stream_;
  std::uint64_t received_;
  std::uint64_t written_back_;
  std::uint64_t total_;
  std::optional<std::string> redirect_;
  std::optional<std::string> refusal_;
};

struct TransferOutcome {
  std::optional<Error> error;  // set when the transfer did not complete
  bool cancelled = false;
};

// Fetches the rest of the artifact into `file` (already positioned at its end).
TransferOutcome fetch(const ModelArtifact& artifact, const DownloadSettings& settings, int file,
                      std::unique_ptr<PipelinedSha256>& stream, std::uint64_t& received,
                      const std::function<bool()>& cancelled,
                      const std::function<void(std::uint64_t)>& on_received) {
  auto client = http::Client::create(settings.client);
  if (!client) return {Error{std::string(kDownloadFailed), client.error().message}};
  std::string url = *artifact.url;
  const std::uint64_t total = *artifact.byte_length;
  const http::StopCheck stop = [&] { return cancelled() || network::airgap::air_gap_mode_active(); };
  for (int hop = 0;; ++hop) {
    Transfer transfer(file, stream, received, total);
    transfer.on_received = on_received;
    http::Request request;
    request.url = url;
    if (received > 0) request.headers.push_back({"Range", "bytes=" + std::to_string(received) + "-"});
    auto done = client->perform(request, transfer, stop);
    received = transfer.received();
    if (done) return {};
    if (done.error() == http::TransferFailure::stopped) {
      if (network::airgap::air_gap_mode_active() && !cancelled()) {
        return {Error{network::airgap::kAirGapRefusalCode, network::airgap::kAirGapRefusalMessage}};
      }
      return {Error{std::string(kDownloadCancelled), "the download was cancelled"}, true};
    }
    if (transfer.redirect()) {
      if (hop + 1 > kMaxRedirects) {
        return {Error{std::string(kDownloadFailed), "the download was redirected too often"}};
      }
      auto next = admitted_url(url, *transfer.redirect(), settings.allow_loopback_http);
      if (!next) {
        return {Error{std::string(kDownloadFailed),
                      "the download was redirected to a location that is not HTTPS"}};
      }
      url = std::move(*next);
      continue;
    }
    if (transfer.refusal()) return {Error{std::string(kDownloadFailed), *transfer.refusal()}};
    return {Error{std::string(kDownloadFailed),
                  "the transfer was interrupted; the received part is kept"}};
  }
}

// Checks the received file against the pin and moves it to its name under the model-file lock.
// A file whose digest differs is deleted.
std::optional<Error> finish_file(const std::filesystem::path& model_root,
                                 const ModelArtifact& artifact, foundation::UniqueFd file,
                                 PipelinedSha256& stream) {
  const std::filesystem::path partial = partial_path(model_root, artifact);
  auto digest = stream.finish();
  if (!digest) return Error{std::string(kDownloadFailed), digest.error().message};
  const std::string sha256 = foundation::lower_hex(*digest);
  if (sha256 != *artifact.sha256) {
    file.reset();
    ::unlink(partial.c_str());
    return Error{std::string(kDigestMismatch),
                 "the downloaded file does not match its pinned SHA-256 and was deleted"};
  }
  if (::fsync(file.get()) != 0 || file.close() != 0) {
    return Error{std::string(kDownloadFailed), "the model file could not be saved"};
  }
  auto guard = startup::model_file_lock().lock();
  if (!guard) return Error{"model_file_lock_unavailable", "the model file lock is unavailable"};
  if (::rename(partial.c_str(), artifact.path_in(model_root).c_str()) != 0) {
    return Error{std::string(kDownloadFailed), "the model file could not be moved into place"};
  }
  const foundation::UniqueFd folder(::open(model_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  if (auto recorded = record_verified_artifact(
          model_root, VerifiedModelArtifact{artifact.id, artifact.file_name, sha256});
      !recorded) {
    return recorded.error();
  }
  return std::nullopt;
}

}  // namespace

ModelDownloads::ModelDownloads(std::filesystem::path model_root, ModelManifest manifest,
                               DownloadSettings settings)
    : model_root_(std::move(model_root)),
      manifest_(std::move(manifest)),
      settings_(std::move(settings)) {}

ModelDownloads::~ModelDownloads() { shutdown(); }

void ModelDownloads::shutdown() {
  std::map<std::string, std::shared_ptr<Download>, std::less<>> downloads;
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    downloads.swap(downloads_);
  }
  for (auto& [id, download] : downloads) {
    download->cancel_requested = true;
    if (!download->thread.joinable()) continue;
    // A thread cannot wait for itself; its download owns all it uses, so it may run on.
    if (download->thread.get_id() == std::this_thread::get_id()) {
      download->thread.detach();
    } else {
      download->thread.join();
    }
  }
}

Result<DownloadStatus> ModelDownloads::start(std::string_view artifact_id, ProgressSink progress,
                                             FinishSink finish) {
  std::lock_guard lock(mutex_);
  auto artifact = manifest_.artifact(artifact_id);
  if (!artifact) return failure(kArtifactUnknown, artifact.error().message);
  if (shut_down_) return failure(kDownloadCancelled, "the application is shutting down");
  auto known = downloads_.find(artifact_id);
  if (known != downloads_.end() && known->second->running()) return known->second->snapshot();

  if (!artifact->sha256 || !artifact->byte_length) {
    return failure(kArtifactUnpinned,
                   "this build pins no size and SHA-256 for the model file, so it is not "
                   "downloaded; add a GGUF file or use a cloud provider");
  }
  std::optional<std::string> url;
  if (artifact->url) url = admitted_url("", *artifact->url, settings_.allow_loopback_http);
  if (!url) return failure(kDownloadUnavailable, "this build names no HTTPS source for the file");
  artifact->url = url;

  auto permit = network::airgap::EgressPermit::try_acquire();
  if (!permit) return std::unexpected(permit.error());

  if (!foundation::ensure_private_directory(model_root_)) {
    return failure(kDownloadFailed, "the model folder could not be prepared");
  }
  const std::filesystem::path partial = partial_path(model_root_, *artifact);
  foundation::UniqueFd file(
      ::open(partial.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  struct stat metadata {};
  if (!file.valid() || ::fstat(file.get(), &metadata) != 0 || !S_ISREG(metadata.st_mode) ||
      ::fchmod(file.get(), 0600) != 0) {
    return failure(kDownloadFailed, "the partial model file could not be opened");
  }
  const std::uint64_t total = *artifact->byte_length;
  std::uint64_t kept = static_cast<std::uint64_t>(metadata.st_size);
  if (kept > total) kept = 0;
  const std::optional<std::uint64_t> free = settings_.free_space(model_root_);
  if (!free || *free < total - kept + kDownloadSpaceMargin) {
    return failure(kInsufficientSpace, "there is not enough free disk space for the model file");
  }

  if (known != downloads_.end() && known->second->thread.joinable()) known->second->thread.join();
  auto download = std::make_shared<Download>();
  download->artifact = *artifact;
  download->status = DownloadStatus{artifact->id, DownloadState::downloading, kept, total,
                                    std::nullopt, std::nullopt};
  downloads_[artifact->id] = download;

  // The thread owns copies of all it uses, so that it can outlive this object (see shutdown()).
  download->thread = std::jthread([download, settings = settings_, model_root = model_root_, kept,
                                   permit = std::move(*permit), file = std::move(file),
                                   progress = std::move(progress),
                                   finish = std::move(finish)]() mutable {
    foundation::set_current_thread_name("vask-model-dl");
    Download& job = *download;
    const ModelArtifact& pinned = job.artifact;
    const std::uint64_t size = *pinned.byte_length;
    std::uint64_t received = kept;
    auto end = [&](DownloadState state, std::optional<Error> error) {
      job.set(state, std::move(error));
      if (finish) finish(job.snapshot());
    };
    auto started = PipelinedSha256::start();
    if (!started) return end(DownloadState::failed, started.error());
    std::unique_ptr<PipelinedSha256> stream = std::move(*started);
    if (::ftruncate(file.get(), static_cast<off_t>(kept)) != 0 ||
        ::lseek(file.get(), 0, SEEK_END) < 0) {
      return end(DownloadState::failed,
                 Error{std::string(kDownloadFailed), "the partial model file could not be used"});
    }
    if (auto hashed = hash_prefix(file.get(), kept, *stream); !hashed) {
      return end(DownloadState::failed, hashed.error());
    }
    auto last_report = std::chrono::steady_clock::now() - settings.progress_interval;
    auto report = [&](std::uint64_t bytes, bool force) {
      job.set_received(bytes);
      const auto now = std::chrono::steady_clock::now();
      if (!progress || (!force && now - last_report < settings.progress_interval)) return;
      last_report = now;
      progress(DownloadProgress{pinned.id, bytes, size});
    };
    TransferOutcome outcome;
    if (received < size) {
      outcome = fetch(
          pinned, settings, file.get(), stream, received,
          [&] { return job.cancel_requested.load(); },
          [&](std::uint64_t bytes) { report(bytes, false); });
    }
    permit.release();
    report(received, true);
    if (outcome.error) {
      return end(outcome.cancelled ? DownloadState::cancelled : DownloadState::failed,
                 std::move(outcome.error));
    }
    if (received != size) {
      return end(DownloadState::failed,
                 Error{std::string(kDownloadFailed),
                       "the transfer ended before the whole file arrived; the part is kept"});
    }
    job.set(DownloadState::verifying);
    if (auto failed = finish_file(model_root, pinned, std::move(file), *stream)) {
      return end(DownloadState::failed, std::move(failed));
    }
    end(DownloadState::completed, std::nullopt);
  });
  return download->snapshot();
}

Result<DownloadStatus> ModelDownloads::cancel(std::string_view artifact_id) {
  {
    std::lock_guard lock(mutex_);
    auto known = downloads_.find(artifact_id);
    if (known != downloads_.end()) known->second->cancel_requested = true;
  }
  return status(artifact_id);
}

Result<DownloadStatus> ModelDownloads::status(std::string_view artifact_id) const {
  std::lock_guard lock(mutex_);
  auto artifact = manifest_.artifact(artifact_id);
  if (!artifact) return failure(kArtifactUnknown, artifact.error().message);
  auto known = downloads_.find(artifact_id);
  if (known != downloads_.end()) return known->second->snapshot();
  DownloadStatus idle;
  idle.artifact_id = artifact->id;
  idle.total_bytes = artifact->byte_length.value_or(0);
  std::error_code error;
  const auto kept = std::filesystem::file_size(partial_path(model_root_, *artifact), error);
  if (!error && kept <= idle.total_bytes) idle.received_bytes = kept;
  return idle;
}

}  // namespace vask::model_supply
