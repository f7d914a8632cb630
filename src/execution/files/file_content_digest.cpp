#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "execution/files/internal/file_operations.hpp"
#include "foundation/digest.hpp"
#include "foundation/file_digest.hpp"

namespace vask::execution::files {

std::optional<std::string> bounded_file_digest(foundation::UniqueFd fd) {
  struct stat status {};
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) > kMaxDigestedFileBytes) {
    return std::nullopt;
  }
  // The limit also holds for a file that grows while it is read.
  foundation::Result<std::optional<foundation::Sha256Digest>> digest =
      foundation::sha256_reader_bounded(std::move(fd), kMaxDigestedFileBytes);
  if (!digest || !*digest) return std::nullopt;
  return foundation::lower_hex(**digest);
}

std::optional<std::string> bound_file_digest(const EntryHandle& entry, const FileIdentity& bound) {
  foundation::UniqueFd fd(::openat(entry.folder.get(), entry.name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !same_target(bound, status)) {
    return std::nullopt;
  }
  return bounded_file_digest(std::move(fd));
}

}  // namespace vask::execution::files
