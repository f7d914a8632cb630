#include "foundation/file_digest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/sha256_stream.hpp"

namespace vask::foundation {

namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;

Error read_error(int error_number) {
  return Error{std::string(kFileReadFailed),
               std::string("file could not be read: ") + std::strerror(error_number)};
}

// Reads `fd` to its end into SHA-256; nullopt once more than `limit` bytes would have been read.
Result<std::optional<Sha256Digest>> hash_descriptor(int fd, std::optional<std::uint64_t> limit) {
  Result<Sha256Stream> stream = Sha256Stream::start();
  if (!stream) return fail(std::string(kFileReadFailed), stream.error().message);
  std::vector<unsigned char> piece(kPieceBytes);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t count = ::read(fd, piece.data(), piece.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(read_error(errno));
    }
    if (count == 0) {
      break;
    }
    total += static_cast<std::uint64_t>(count);
    if (limit && total > *limit) {
      return std::optional<Sha256Digest>();
    }
    const std::string_view bytes(reinterpret_cast<const char*>(piece.data()),
                                 static_cast<std::size_t>(count));
    if (Status added = stream->update(bytes); !added) {
      return fail(std::string(kFileReadFailed), added.error().message);
    }
  }
  Result<Sha256Digest> digest = stream->finish();
  if (!digest) return fail(std::string(kFileReadFailed), digest.error().message);
  return std::optional<Sha256Digest>(*digest);
}

// Unix milliseconds, saturating for times no clock reaches.
std::int64_t unix_ms(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000 - 1;
  return std::clamp(seconds, -kLimit, kLimit) * 1000 + nanoseconds / 1'000'000;
}

// True when the file's last write lies at least `settled_ms` before `now_ms`.
bool settled(const FileIdentity& identity, std::int64_t now_ms, std::int64_t settled_ms) {
  const std::int64_t last_write =
      std::max(unix_ms(identity.modified_seconds, identity.modified_nanoseconds),
               unix_ms(identity.changed_seconds, identity.changed_nanoseconds));
  return now_ms >= std::numeric_limits<std::int64_t>::min() + settled_ms &&
         last_write <= now_ms - settled_ms;
}

Result<UniqueFd> open_for_digest(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    return fail(std::string(kFileOpenFailed),
                std::string("file could not be opened: ") + std::strerror(errno));
  }
  return file;
}

}  // namespace

FileIdentity identity_of(const struct stat& metadata) {
  return FileIdentity{static_cast<std::uint64_t>(metadata.st_dev),
                      static_cast<std::uint64_t>(metadata.st_ino),
                      static_cast<std::int64_t>(metadata.st_size),
                      metadata.st_mtim.tv_sec,
                      metadata.st_mtim.tv_nsec,
                      metadata.st_ctim.tv_sec,
                      metadata.st_ctim.tv_nsec};
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  const Result<UniqueFd> file = open_for_digest(path);
  if (!file) return std::unexpected(file.error());
  auto digest = hash_descriptor(file->get(), std::nullopt);
  if (!digest) {
    return std::unexpected(std::move(digest.error()));
  }
  return lower_hex(**digest);
}

Result<std::optional<Sha256Digest>> sha256_reader_bounded(UniqueFd file, std::uint64_t limit) {
  return hash_descriptor(file.get(), limit);
}

FileDigestCache::FileDigestCache(std::size_t capacity, const Clock& clock)
    : capacity_(capacity), clock_(clock) {}

Result<std::string> FileDigestCache::sha256_file_hex(const std::filesystem::path& path) {
  struct stat metadata {};
  if (::stat(path.c_str(), &metadata) == 0) {
    if (auto digest = known_digest(path, identity_of(metadata))) return std::move(*digest);
  }
  const Result<UniqueFd> file = open_for_digest(path);
  if (!file) return std::unexpected(file.error());
  const bool before_known = ::fstat(file->get(), &metadata) == 0;
  const FileIdentity before = identity_of(metadata);
  const bool regular = S_ISREG(metadata.st_mode);
  files_read_.fetch_add(1, std::memory_order_relaxed);
  auto digest = hash_descriptor(file->get(), std::nullopt);
  if (!digest) return std::unexpected(std::move(digest.error()));
  std::string hex = lower_hex(**digest);
  const bool after_known = ::fstat(file->get(), &metadata) == 0;
  if (before_known && after_known && regular && identity_of(metadata) == before &&
      settled(before, clock_.now_unix_ms(), kSettledMs)) {
    keep(path, before, hex);
  }
  return hex;
}

std::optional<std::string> FileDigestCache::known_digest(const std::filesystem::path& path,
                                                         const FileIdentity& identity) {
  auto guard = entries_.lock();
  if (!guard) return std::nullopt;
  Entries& kept = **guard;
  const auto found = std::ranges::find(kept.entries, path, &Entry::path);
  if (found == kept.entries.end() || found->identity != identity) return std::nullopt;
  found->last_used = ++kept.uses;
  return found->digest;
}

void FileDigestCache::keep(const std::filesystem::path& path, const FileIdentity& identity,
                           std::string digest) {
  if (capacity_ == 0) return;
  auto guard = entries_.lock();
  if (!guard) return;
  Entries& kept = **guard;
  auto slot = std::ranges::find(kept.entries, path, &Entry::path);
  if (slot == kept.entries.end()) {
    if (kept.entries.size() < capacity_) {
      slot = kept.entries.insert(kept.entries.end(), Entry{path, {}, {}, 0});
    } else {
      slot = std::ranges::min_element(kept.entries, {}, &Entry::last_used);
      slot->path = path;
    }
  }
  slot->identity = identity;
  slot->digest = std::move(digest);
  slot->last_used = ++kept.uses;
}

void FileDigestCache::forget(const std::filesystem::path& path) {
  auto guard = entries_.lock();
  if (!guard) return;
  std::erase_if((*guard)->entries, [&](const Entry& entry) { return entry.path == path; });
}

FileDigestCache& model_file_digests() {
  static const SystemClock clock;
  static FileDigestCache cache(32, clock);
  return cache;
}

}  // namespace vask::foundation
