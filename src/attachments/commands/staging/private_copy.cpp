#include "attachments/attachment_error_codes.hpp"
#include "attachments/commands/staging/private_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "foundation/digest.hpp"
#include "foundation/file_digest.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::attachments::staging {
namespace {

namespace fs = std::filesystem;
using contracts::AttachmentProductError;

std::unexpected<AttachmentProductError> staging_failed(std::string_view cause) {
  return std::unexpected(AttachmentProductError::make(
      contracts::kAttachmentStagingFailed, true, "private attachment staging failed: " + std::string(cause)));
}

std::unexpected<AttachmentProductError> system_failure(int error) {
  return staging_failed(std::generic_category().message(error));
}

// Writes all of `bytes` to `fd` and syncs data and metadata; 0 or the errno of the failure.
int write_and_sync(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

std::expected<void, AttachmentProductError> create_private_directory(const fs::path& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) return staging_failed(error.message());
  if (::chmod(directory.c_str(), 0700) != 0) return system_failure(errno);
  return {};
}

std::expected<void, AttachmentProductError> write_private_atomic(const fs::path& target,
                                                                 std::string_view bytes) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    auto digest = foundation::sha256_file_hex(target);
    if (!digest) return staging_failed(digest.error().message);
    if (*digest == foundation::sha256_hex(bytes)) return {};
    return staging_failed("an attachment identifier collision was detected");
  }

  fs::path temporary = target;
  temporary.replace_extension("partial-" + std::to_string(::getpid()));
  foundation::UniqueFd file(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.valid()) return system_failure(errno);
  int failure = write_and_sync(file.get(), bytes);
  if (const int closed = file.close(); failure == 0) failure = closed;
  if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return system_failure(failure);
  }
  if (::chmod(target.c_str(), 0600) != 0) return system_failure(errno);
  return {};
}

}  // namespace vask::attachments::staging
