// What a resolved file call binds of its target, so that the executor can tell the entry it acts
// on from one swapped in after resolution.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/record.hpp"

namespace vask::execution::files {

inline constexpr std::string_view kKindFile = "file";
inline constexpr std::string_view kKindFolder = "folder";
inline constexpr std::string_view kKindLink = "link";
inline constexpr std::string_view kKindOther = "other";  // device, pipe, socket

// "file", "folder", "link" or "other" for the entry `status` describes (from lstat).
std::string_view entry_kind(const struct stat& status);

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string kind;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FileIdentity;
    return closed_record("FileIdentity", required(&T::device, "device"),
                         required(&T::inode, "inode"), required(&T::kind, "kind"),
                         required(&T::size, "size"), required(&T::modified_ns, "modifiedNs"));
  }
};

FileIdentity identity_of(const struct stat& status);

// Whether `status` describes the entry `bound` names: same device, inode and kind, and for
// anything but a folder (whose size and time change with its entries) the same size and
// modification time.
bool same_target(const FileIdentity& bound, const struct stat& status);

}  // namespace vask::execution::files
