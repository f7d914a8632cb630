#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "execution/files/file_requests.hpp"
#include "execution/files/internal/file_operations.hpp"

namespace vask::execution::files {
namespace {

using foundation::Json;

constexpr bool kStrict = true;

static_assert(kMaxDigestedFileBytes >= kMaxFileWriteContentBytes,
              "every file a write puts in place can be read back");

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes `content` into a new temporary file in the entry's folder and syncs it.
FileExecution<void> write_temporary(const EntryHandle& entry, const std::string& temporary,
                                    std::string_view content, std::optional<mode_t> mode) {
  // A temporary file of this very call left by a process that died before its rename.
  ::unlinkat(entry.folder.get(), temporary.c_str(), 0);
  foundation::UniqueFd fd(::openat(entry.folder.get(), temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   mode.value_or(0666)));
  if (!fd.valid()) return execution_failure(kFilesIoFailed, "the file could not be created");
  const bool written = (!mode || ::fchmod(fd.get(), *mode) == 0) && write_all(fd.get(), content) &&
                       ::fsync(fd.get()) == 0 && fd.close() == 0;
  if (!written) {
    ::unlinkat(entry.folder.get(), temporary.c_str(), 0);
    return execution_failure(kFilesIoFailed, "the file could not be written");
  }
  return {};
}

}  // namespace

std::string write_temporary_name(std::string_view resolved_argument_digest) {
  return ".vask-write-" + std::string(resolved_argument_digest.substr(0, 24)) + ".tmp";
}

FileExecution<Json> write_file(const HomeDescriptor& home, const Json& arguments,
                               std::string_view temporary_name, const FileStageHook& stage_hook) {
  FileExecution<std::string> path = text_member(arguments, "path");
  if (!path) return std::unexpected(path.error());
  FileExecution<std::string> content = text_member(arguments, "content");
  if (!content) return std::unexpected(content.error());
  FileExecution<std::string> digest = text_member(arguments, "contentSha256");
  if (!digest) return std::unexpected(digest.error());
  std::optional<FileIdentity> replaces;
  if (const auto found = arguments.find("replaces");
      found != arguments.end() && !found->is_null()) {
    FileExecution<FileIdentity> bound = identity_member(arguments, "replaces");
    if (!bound) return std::unexpected(bound.error());
    replaces = std::move(*bound);
  }

  FileExecution<EntryHandle> entry = home.entry(*path, kStrict);
  if (!entry) return std::unexpected(entry.error());
  auto current = entry_status(*entry);
  if (!current) return std::unexpected(current.error());
  if (replaces ? !*current || !same_target(*replaces, **current) : current->has_value()) {
    return execution_failure(kFilesTargetChanged, "the file changed after it was resolved");
  }

  const std::string temporary(temporary_name);
  std::optional<mode_t> mode;
  if (replaces) mode = (*current)->st_mode & 07777;
  if (auto written = write_temporary(*entry, temporary, *content, mode); !written) {
    return std::unexpected(written.error());
  }
  if (stage_hook) stage_hook("before_rename");

  const int folder = entry->folder.get();
  int renamed = -1;
  if (replaces) {
    auto before = entry_status(*entry);
    if (before && *before && same_target(*replaces, **before)) {
      renamed = ::renameat(folder, temporary.c_str(), folder, entry->name.c_str());
    } else {
      errno = EEXIST;
    }
  } else {
    renamed = ::renameat2(folder, temporary.c_str(), folder, entry->name.c_str(), RENAME_NOREPLACE);
  }
  if (renamed != 0) {
    const bool changed = errno == EEXIST;
    ::unlinkat(folder, temporary.c_str(), 0);
    if (changed) {
      return execution_failure(kFilesTargetChanged, "the file changed after it was resolved");
    }
    return execution_failure(kFilesIoFailed, "the file could not be put in place");
  }
  if (stage_hook) stage_hook("after_rename");
  ::fsync(folder);
  return observe_write(home, arguments).observed;
}

FileObservation observe_write(const HomeDescriptor& home, const Json& arguments) {
  FileObservation observation;
  observation.observed["canonicalPath"] = arguments.value("path", Json());
  observation.observed["contentSha256"] = nullptr;
  observation.observed["byteCount"] = nullptr;
  FileExecution<std::string> path = text_member(arguments, "path");
  FileExecution<std::string> expected = text_member(arguments, "contentSha256");
  if (!path || !expected) return observation;
  FileExecution<EntryHandle> entry = home.entry(*path, kStrict);
  if (!entry) return observation;
  foundation::UniqueFd fd(::openat(entry->folder.get(), entry->name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0) return observation;
  // A file too large to digest is larger than any content a write puts there.
  std::optional<std::string> digest = bounded_file_digest(std::move(fd));
  if (!digest) return observation;
  observation.verified = *digest == *expected;
  observation.observed["contentSha256"] = std::move(*digest);
  observation.observed["byteCount"] = static_cast<std::uint64_t>(status.st_size);
  return observation;
}

}  // namespace vask::execution::files
