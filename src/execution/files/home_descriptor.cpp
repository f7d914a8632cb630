#include "execution/files/internal/home_descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "execution/files/paths/sensitive_paths.hpp"
#include "foundation/open_without_links.hpp"

namespace vask::execution::files {
namespace {

namespace fs = std::filesystem;

int open_beneath_raw(int home_fd, const fs::path& relative, int flags) {
  return foundation::open_without_links(home_fd, relative.string(), flags);
}

}  // namespace

std::unexpected<direct::NativeExecutionFailure> execution_failure(std::string_view code,
                                                                 std::string message,
                                                                 bool outcome_unknown) {
  return std::unexpected(
      direct::NativeExecutionFailure{std::string(code), std::move(message), outcome_unknown});
}

FileExecution<HomeDescriptor> HomeDescriptor::open(const HomeFolders& folders) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folders.home.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) {
    return execution_failure(kFilesHomeUnavailable, "the home folder could not be resolved");
  }
  foundation::UniqueFd fd(::open(resolved.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    return execution_failure(kFilesHomeUnavailable, "the home folder could not be opened");
  }
  return HomeDescriptor(folders, fs::path(resolved.get()), std::move(fd));
}

FileExecution<fs::path> HomeDescriptor::relative(const fs::path& canonical, bool strict) const {
  if (!canonical.is_absolute() || !path_is_within(canonical, canonical_home_) ||
      !ensure_sensitive_path_allowed_in_home(canonical, folders_, strict)) {
    return execution_failure(kFilesArgumentsInvalid,
                             "the file call's path is not an allowed place inside home");
  }
  return canonical.lexically_normal().lexically_relative(canonical_home_);
}

FileExecution<foundation::UniqueFd> HomeDescriptor::open_beneath(const fs::path& canonical,
                                                                 int flags, bool strict) const {
  FileExecution<fs::path> relative_path = relative(canonical, strict);
  if (!relative_path) return std::unexpected(relative_path.error());
  if (*relative_path == ".") relative_path->clear();
  foundation::UniqueFd fd(open_beneath_raw(fd_.get(), *relative_path, flags));
  if (fd.valid()) return fd;
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EXDEV:
      return execution_failure(kFilesTargetChanged,
                               "the file or a folder on its path changed after it was resolved");
    default:
      return execution_failure(kFilesIoFailed, "the file could not be opened");
  }
}

FileExecution<EntryHandle> HomeDescriptor::entry(const fs::path& canonical, bool strict) const {
  if (FileExecution<fs::path> relative_path = relative(canonical, strict); !relative_path) {
    return std::unexpected(relative_path.error());
  } else if (relative_path->empty() || *relative_path == ".") {
    return execution_failure(kFilesArgumentsInvalid, "the home folder itself cannot be acted on");
  }
  FileExecution<foundation::UniqueFd> folder =
      open_beneath(canonical.parent_path(), O_RDONLY | O_DIRECTORY, false);
  if (!folder) return std::unexpected(folder.error());
  return EntryHandle{std::move(*folder), canonical.filename().string()};
}

FileExecution<std::optional<struct stat>> entry_status(const EntryHandle& entry) {
  struct stat status {};
  if (::fstatat(entry.folder.get(), entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    return status;
  }
  if (errno == ENOENT) return std::nullopt;
  return execution_failure(kFilesIoFailed, "the file could not be examined");
}

FolderListing list_open_folder(int fd) {
  const int listing_fd = ::dup(fd);
  if (listing_fd < 0) return nullptr;
  FolderListing listing(::fdopendir(listing_fd));
  if (!listing) ::close(listing_fd);
  return listing;
}

}  // namespace vask::execution::files
