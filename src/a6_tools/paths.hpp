// The artifact tools' file paths: a canonical root, plain relative names under it, new targets
// created exactly once (0600, never through a link) and files read back only while they are
// still the file that was written. Every operation works on the disk as it is at the call.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/record.hpp"

namespace vask::a6_tools::paths {

inline constexpr std::uint64_t kNativeByteBound = 16'777'216;

// What a file is: device, inode, length and modification time, read without following a link.
struct NativeFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t byteLength = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;

  friend bool operator==(const NativeFileIdentity&, const NativeFileIdentity&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = NativeFileIdentity;
    return closed_record("NativeFileIdentity", required(&T::device, "device"),
                         required(&T::inode, "inode"), required(&T::byteLength, "byteLength"),
                         required(&T::modifiedSeconds, "modifiedSeconds"),
                         required(&T::modifiedNanoseconds, "modifiedNanoseconds"));
  }
};

enum class A6PathErrorKind {
  root_not_absolute,
  path_not_absolute,
  root_not_directory,
  unsupported_component,
  leaves_root,
  symlink_parent,
  target_exists,
  not_regular_file,
  identity_changed,
  too_large,
  io,
};

struct A6PathError {
  A6PathErrorKind kind = A6PathErrorKind::io;
  std::string io_detail;  // the system's text, for kind io only

  // "root must be an absolute path", …, or "native file I/O failed: {detail}".
  std::string message() const;

  friend bool operator==(const A6PathError&, const A6PathError&) = default;
};

template <class T>
using A6PathResult = std::expected<T, A6PathError>;

// The canonical form of an absolute path naming an existing folder that is not itself a link
// (its ancestors' links resolved). Errors: root_not_absolute; root_not_directory (also for the
// file-system root); io.
A6PathResult<std::filesystem::path> canonical_root(const std::filesystem::path& root);

// A non-empty relative path of plain names, rebuilt without repeated or trailing separators.
// Errors: unsupported_component (empty, absolute, ".", "..").
A6PathResult<std::filesystem::path> safe_relative(std::string_view path);

// The absolute path of a new entry `relative` under the canonical `root`; its folder must be an
// existing real folder under the root, and nothing may exist at the target yet (a final link
// counts). Errors: safe_relative's; leaves_root, symlink_parent for the folder; target_exists; io.
A6PathResult<std::filesystem::path> resolve_new_target(const std::filesystem::path& root,
                                                       std::string_view relative);

// Writes `bytes` into a new file at `target`, created exclusively with 0600 through a folder
// reached without any link, then syncs file and folder. A failed write or sync removes the file;
// a failure after that leaves the complete file. Errors: too_large (over 16 MiB, nothing
// written); path_not_absolute; symlink_parent (a link or non-folder on the way); target_exists;
// io.
A6PathResult<NativeFileIdentity> create_exclusive(const std::filesystem::path& target,
                                                  std::string_view bytes);

// The identity of the regular file at `path`, without following a link.
// Errors: not_regular_file; io.
A6PathResult<NativeFileIdentity> current_identity(const std::filesystem::path& path);

// The bytes of the file at `path`, which must still have `identity` (checked before and after
// opening, without following a link) and at most `bound` bytes.
// Errors: not_regular_file; identity_changed; too_large; io.
A6PathResult<std::string> read_bound_file(const std::filesystem::path& path,
                                          const NativeFileIdentity& identity, std::uint64_t bound);

// The SHA-256 (lower-case hex) of read_bound_file(path, identity, 16 MiB). Errors: its errors.
A6PathResult<std::string> sha256_file_bound(const std::filesystem::path& path,
                                            const NativeFileIdentity& identity);

}  // namespace vask::a6_tools::paths
