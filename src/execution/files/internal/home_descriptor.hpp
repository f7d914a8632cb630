// The file executors' only way to the disk: every entry is reached from an open descriptor of
// the canonical home with openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS), so a symbolic link or
// a ".." swapped in after resolution cannot lead the call elsewhere.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "execution/direct/native_executor.hpp"
#include "execution/files/paths/home_folders.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::execution::files {

inline constexpr std::string_view kFilesTargetChanged = "files_target_changed";
inline constexpr std::string_view kFilesIoFailed = "files_io_failed";
inline constexpr std::string_view kFilesArgumentsInvalid = "files_arguments_invalid";

template <class T>
using FileExecution = std::expected<T, direct::NativeExecutionFailure>;

// A failure that surely changed nothing, unless `outcome_unknown`.
std::unexpected<direct::NativeExecutionFailure> execution_failure(std::string_view code,
                                                                 std::string message,
                                                                 bool outcome_unknown = false);

// An open folder and one name inside it: how an entry is acted on with the *at calls.
struct EntryHandle {
  foundation::UniqueFd folder;
  std::string name;
};

class HomeDescriptor {
 public:
  // Opens the canonical form of `folders.home`. Error kFilesHomeUnavailable.
  static FileExecution<HomeDescriptor> open(const HomeFolders& folders);

  const std::filesystem::path& canonical_home() const { return canonical_home_; }
  const HomeFolders& folders() const { return folders_; }

  // `canonical` relative to home, after checking again that it lies inside home and passes the
  // sensitive rule (`strict`). Error kFilesArgumentsInvalid.
  FileExecution<std::filesystem::path> relative(const std::filesystem::path& canonical,
                                                bool strict) const;

  // Opens `canonical` itself beneath home with `flags`; no step may be a link.
  // Errors: kFilesTargetChanged when a step is missing, a link or leaves home; kFilesIoFailed.
  FileExecution<foundation::UniqueFd> open_beneath(const std::filesystem::path& canonical,
                                                   int flags, bool strict) const;

  // Opens the folder holding `canonical` beneath home and names the entry in it. The entry
  // itself is not opened, so a link there is acted on as a link. Errors: as open_beneath.
  FileExecution<EntryHandle> entry(const std::filesystem::path& canonical, bool strict) const;

 private:
  HomeDescriptor(HomeFolders folders, std::filesystem::path canonical_home,
                 foundation::UniqueFd fd)
      : folders_(std::move(folders)),
        canonical_home_(std::move(canonical_home)),
        fd_(std::move(fd)) {}

  HomeFolders folders_;
  std::filesystem::path canonical_home_;
  foundation::UniqueFd fd_;
};

// lstat of `name` in `folder`, or nothing when there is no such entry.
// Error kFilesIoFailed for any other failure.
FileExecution<std::optional<struct stat>> entry_status(const EntryHandle& entry);

struct FolderListingCloser {
  void operator()(DIR* listing) const { ::closedir(listing); }
};
using FolderListing = std::unique_ptr<DIR, FolderListingCloser>;

// A listing of the open folder `fd`, over a duplicate of it; null when it cannot be opened.
FolderListing list_open_folder(int fd);

}  // namespace vask::execution::files
