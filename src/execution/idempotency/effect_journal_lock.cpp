#include "execution/idempotency/effect_journal_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "foundation/private_files.hpp"

namespace vask::execution::idempotency {
namespace {

std::unexpected<EffectJournalError> io_failure(const char* step,
                                               const std::filesystem::path& folder, int error) {
  return journal_failure(
      EffectJournalErrorKind::io,
      std::string("could not ") + step + " " + folder.string() + ": " + std::strerror(error));
}

foundation::UniqueFd open_folder(const std::filesystem::path& folder) {
  return foundation::UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Creates `folder` 0700 and syncs its parent, so that the new entry is durable.
JournalStatus create_folder(const std::filesystem::path& folder) {
  if (foundation::Status made = foundation::ensure_private_directory(folder); !made) {
    return journal_failure(EffectJournalErrorKind::io, made.error().message);
  }
  const std::filesystem::path parent =
      folder.has_parent_path() ? folder.parent_path() : std::filesystem::path(".");
  foundation::UniqueFd parent_fd = open_folder(parent);
  if (!parent_fd.valid()) return io_failure("open", parent, errno);
  if (::fsync(parent_fd.get()) != 0) return io_failure("sync", parent, errno);
  return {};
}

}  // namespace

JournalResult<EffectJournalLock> EffectJournalLock::acquire(
    const std::filesystem::path& journal_path) {
  const std::filesystem::path folder = journal_path.parent_path();
  if (folder.empty()) return journal_failure(EffectJournalErrorKind::missing_parent);

  foundation::UniqueFd folder_fd = open_folder(folder);
  if (!folder_fd.valid() && errno == ENOENT) {
    if (JournalStatus created = create_folder(folder); !created) {
      return std::unexpected(std::move(created.error()));
    }
    folder_fd = open_folder(folder);
  }
  if (!folder_fd.valid()) return io_failure("open", folder, errno);

  while (::flock(folder_fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      return journal_failure(EffectJournalErrorKind::in_use, journal_path.string());
    }
    return io_failure("lock", folder, errno);
  }
  return EffectJournalLock(std::move(folder_fd));
}

}  // namespace vask::execution::idempotency
