// Files that belong to this user only: whole-file atomic replacement (0600), private folders (0700)
// and reading a file with a size bound. Every state file, key store and journal goes through these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/error.hpp"

namespace vask::foundation {

inline constexpr std::string_view kFileWriteFailed = "file_write_failed";
inline constexpr std::string_view kDirectoryCreateFailed = "directory_create_failed";
inline constexpr std::string_view kFileNotFound = "file_not_found";
inline constexpr std::string_view kFileTooLarge = "file_too_large";
inline constexpr std::string_view kFileReadFailed = "file_read_failed";

// Replaces the file at `path` with exactly `bytes`, mode 0600.
// Writes a uniquely named temporary file in the same folder, syncs it, renames it over `path` and
// syncs the folder, so a reader (or a crash) sees either the old file or the whole new one.
// Requires: the folder exists. A symbolic link at `path` is replaced, not followed.
// On failure before the rename (kFileWriteFailed) the temporary file is removed and the old file
// is untouched. If only the final folder sync fails, the new content is in place but the error is
// still reported, because its durability is not known.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Test seam: while one lives, write_file_atomically cannot create its temporary file and fails
// with the system error `error`, as in a folder that refuses new files. Only tests make one.
class ScopedWriteFault {
 public:
  explicit ScopedWriteFault(int error);
  ~ScopedWriteFault();
  ScopedWriteFault(const ScopedWriteFault&) = delete;
  ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

// Makes sure `path` is a folder that only this user can enter.
// Missing folders along the path are created with mode 0700; an existing leaf folder whose group or
// other permission bits are set is tightened to 0700. Existing parents are left as they are.
// Error kDirectoryCreateFailed when a folder cannot be created or tightened, or when `path`
// exists and is not a folder.
Status ensure_private_directory(const std::filesystem::path& path);

// Reads the whole file at `path`, refusing files larger than `max_bytes`.
// Errors: kFileNotFound, kFileTooLarge, kFileReadFailed.
Result<std::string> read_file_bounded(const std::filesystem::path& path, std::uint64_t max_bytes);

}  // namespace vask::foundation
