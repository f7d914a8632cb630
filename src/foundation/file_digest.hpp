// SHA-256 of files, read in 64 KiB pieces so that a model file of several gigabytes is never held
// in memory. For digests of byte strings already in memory use sha256_hex (digest.hpp).
#pragma once

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/clock.hpp"
#include "foundation/error.hpp"
#include "foundation/guarded_mutex.hpp"
#include "foundation/private_files.hpp"
#include "foundation/sha256_stream.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::foundation {

inline constexpr std::string_view kFileOpenFailed = "file_open_failed";

// The SHA-256 of the whole file at `path` as 64 lower-case hex digits.
// Errors: kFileOpenFailed when the file cannot be opened, kFileReadFailed when a read fails.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

// Hashes what can be read from the open file `file` until its end, and closes it on every path. Gives the raw 32-byte digest, or nullopt
// ("no digest") as soon as the running total would pass `limit` bytes (reading stops there); a
// file of exactly `limit` bytes still gets its digest. Error kFileReadFailed when a read fails.
Result<std::optional<Sha256Digest>> sha256_reader_bounded(UniqueFd file, std::uint64_t limit);

// What tells a file's content apart without reading it. Any write moves the change time, which no
// user program can set back, and a file put in the place of another has another device or inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file whose metadata `stat` gave.
FileIdentity identity_of(const struct stat& metadata);

// SHA-256 digests of whole files kept by path and FileIdentity, so that a file whose identity is
// unchanged since it was hashed is not read again; any other file is hashed as sha256_file_hex
// does, with the same errors. A digest is kept only for a regular file whose identity stayed the
// same while it was read and whose last write is at least kSettledMs old by `clock`: file times
// come from a coarse clock, so a second write soon after the first could keep the identity.
// Holds at most `capacity` files, dropping the least recently used. Thread-safe; files are read
// outside the lock.
class FileDigestCache {
 public:
  static constexpr std::int64_t kSettledMs = 2'000;

  FileDigestCache(std::size_t capacity, const Clock& clock);
  FileDigestCache(const FileDigestCache&) = delete;
  FileDigestCache& operator=(const FileDigestCache&) = delete;

  // The lower-case hex SHA-256 of the file at `path` (symbolic links followed).
  // Errors: kFileOpenFailed, kFileReadFailed.
  Result<std::string> sha256_file_hex(const std::filesystem::path& path);

  // Drops what is kept for `path`: its next digest reads the whole file.
  void forget(const std::filesystem::path& path);

  // How many files this cache has read so far.
  std::uint64_t files_read() const { return files_read_.load(std::memory_order_relaxed); }

 private:
  struct Entry {
    std::filesystem::path path;
    FileIdentity identity;
    std::string digest;
    std::uint64_t last_used = 0;
  };
  struct Entries {
    std::vector<Entry> entries;
    std::uint64_t uses = 0;
  };

  std::optional<std::string> known_digest(const std::filesystem::path& path,
                                          const FileIdentity& identity);
  void keep(const std::filesystem::path& path, const FileIdentity& identity, std::string digest);

  std::size_t capacity_;
  const Clock& clock_;
  GuardedMutex<Entries> entries_;
  std::atomic<std::uint64_t> files_read_{0};
};

// The process's cache of verified model-file digests (32 files, the wall clock).
FileDigestCache& model_file_digests();

}  // namespace vask::foundation
