#include "execution/files/internal/file_identity.hpp"

namespace vask::execution::files {

std::string_view entry_kind(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return kKindFile;
  if (S_ISDIR(status.st_mode)) return kKindFolder;
  if (S_ISLNK(status.st_mode)) return kKindLink;
  return kKindOther;
}

FileIdentity identity_of(const struct stat& status) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.kind = std::string(entry_kind(status));
  identity.size = static_cast<std::uint64_t>(status.st_size);
  identity.modified_ns = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                         static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  return identity;
}

bool same_target(const FileIdentity& bound, const struct stat& status) {
  const FileIdentity now = identity_of(status);
  if (now.device != bound.device || now.inode != bound.inode || now.kind != bound.kind) {
    return false;
  }
  return now.kind == kKindFolder ||
         (now.size == bound.size && now.modified_ns == bound.modified_ns);
}

}  // namespace vask::execution::files
