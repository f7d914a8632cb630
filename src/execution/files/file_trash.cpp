#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "execution/files/internal/file_operations.hpp"
#include "execution/files/paths/home_confinement.hpp"
#include "foundation/private_files.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::files {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

constexpr int kMaxTrashNameAttempts = 1000;
constexpr std::string_view kTrashInfoSuffix = ".trashinfo";

// The path as a .trashinfo file writes it: bytes outside the unreserved set and "/" escaped.
std::string encode_trash_path(std::string_view path) {
  std::string encoded;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
        c == '~') {
      encoded.push_back(c);
    } else {
      encoded += fmt::format("%{:02X}", byte);
    }
  }
  return encoded;
}

std::string trash_info_text(std::string_view path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + encode_trash_path(path) + "\nDeletionDate=" + date + "\n";
}

// "name", then "name.2", "name.3", ... for the attempts after the first. The name is cut (on a
// character boundary) so that it, its suffix and ".trashinfo" fit one file name; the full path
// stays in the .trashinfo file.
std::string trash_name(std::string_view name, int attempt) {
  const std::string suffix = attempt == 1 ? std::string() : fmt::format(".{}", attempt);
  const std::size_t room = kMaxFileNameBytes - kTrashInfoSuffix.size() - suffix.size();
  return std::string(foundation::cut_to_byte_limit(name, room)) + suffix;
}

struct TrashFolders {
  fs::path files;
  fs::path info;
  foundation::UniqueFd files_fd;
  foundation::UniqueFd info_fd;
};

// The folder `name` in `parent`, created when missing, opened without following a link there
// and restricted to its owner through that descriptor; invalid when any step fails.
foundation::UniqueFd open_private_folder(int parent, const std::string& name) {
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return {};
  foundation::UniqueFd folder(
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!folder.valid() || ::fstat(folder.get(), &status) != 0) return {};
  if ((status.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0) return {};
  return folder;
}

// The trash, its "files" and "info" folders opened one below the other: a link put in the place
// of any of them makes the trash unavailable instead of leading elsewhere. The folders holding
// the trash are the user's own; they are created when missing and otherwise left alone.
FileExecution<TrashFolders> open_trash(const HomeFolders& folders) {
  if (folders.trash_dir.empty()) {
    return execution_failure(kFilesTrashUnavailable, "the trash folder is unknown");
  }
  TrashFolders trash{folders.trash_dir / "files", folders.trash_dir / "info", {}, {}};
  const fs::path parent = folders.trash_dir.parent_path();
  struct stat status {};
  if (::stat(parent.c_str(), &status) != 0 && !foundation::ensure_private_directory(parent)) {
    return execution_failure(kFilesTrashUnavailable, "the trash folder could not be prepared");
  }
  foundation::UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  foundation::UniqueFd trash_fd;
  if (parent_fd.valid()) {
    trash_fd = open_private_folder(parent_fd.get(), folders.trash_dir.filename().string());
  }
  if (trash_fd.valid()) {
    trash.files_fd = open_private_folder(trash_fd.get(), "files");
    trash.info_fd = open_private_folder(trash_fd.get(), "info");
  }
  if (!trash.files_fd.valid() || !trash.info_fd.valid()) {
    return execution_failure(kFilesTrashUnavailable, "the trash folder could not be prepared");
  }
  return trash;
}

// Claims a trash name by creating its .trashinfo exclusively, then moves the entry under it.
FileExecution<std::string> move_into_trash(const EntryHandle& entry, const TrashFolders& trash,
                                           const std::string& info_text) {
  for (int attempt = 1; attempt <= kMaxTrashNameAttempts; ++attempt) {
    const std::string name = trash_name(entry.name, attempt);
    const std::string info_name = name + std::string(kTrashInfoSuffix);
    foundation::UniqueFd info(::openat(trash.info_fd.get(), info_name.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                       0600));
    if (!info.valid()) {
      if (errno == EEXIST) continue;
      return execution_failure(kFilesTrashUnavailable, "the trash entry could not be recorded");
    }
    const bool recorded =
        ::write(info.get(), info_text.data(), info_text.size()) ==
            static_cast<ssize_t>(info_text.size()) &&
        ::fsync(info.get()) == 0 && info.close() == 0;
    if (!recorded) {
      ::unlinkat(trash.info_fd.get(), info_name.c_str(), 0);
      return execution_failure(kFilesTrashUnavailable, "the trash entry could not be recorded");
    }
    if (::renameat2(entry.folder.get(), entry.name.c_str(), trash.files_fd.get(), name.c_str(),
                    RENAME_NOREPLACE) == 0) {
      return name;
    }
    const int error = errno;
    ::unlinkat(trash.info_fd.get(), info_name.c_str(), 0);
    if (error == EEXIST) continue;
    if (error == ENOENT) {
      return execution_failure(kFilesTargetChanged, "the entry changed after it was resolved");
    }
    return execution_failure(kFilesIoFailed, "the entry could not be moved to the trash");
  }
  return execution_failure(kFilesTrashUnavailable, "no free name was found in the trash");
}

// Where the entry went, as observe_trash reads it.
Json trash_places(const TrashFolders& trash, const std::string& name) {
  Json places = Json::object();
  places["trashPath"] = (trash.files / name).string();
  places["trashInfoPath"] = (trash.info / (name + std::string(kTrashInfoSuffix))).string();
  return places;
}

}  // namespace

FileExecution<Json> trash_entry(const HomeDescriptor& home, const Json& arguments) {
  FileExecution<BoundEntry> target = bound_entry(home, arguments, "path", "target");
  if (!target) return std::unexpected(target.error());
  FileExecution<TrashFolders> trash = open_trash(home.folders());
  if (!trash) return std::unexpected(trash.error());
  struct stat trash_status {};
  if (::fstat(trash->files_fd.get(), &trash_status) != 0 ||
      static_cast<std::uint64_t>(trash_status.st_dev) != target->identity.device) {
    return execution_failure(kFilesTrashUnavailable,
                             "the entry lies on another file system than the trash");
  }
  FileExecution<std::string> name =
      move_into_trash(target->entry, *trash, trash_info_text(arguments["path"].get<std::string>()));
  if (!name) return std::unexpected(name.error());
  ::fsync(trash->files_fd.get());
  ::fsync(trash->info_fd.get());
  ::fsync(target->entry.folder.get());
  return observe_trash(home, arguments, trash_places(*trash, *name)).observed;
}

FileObservation observe_trash(const HomeDescriptor& home, const Json& arguments,
                              const Json& places) {
  FileObservation observation;
  observation.observed["canonicalPath"] = arguments.value("path", Json());
  observation.observed["trashPath"] = places.value("trashPath", Json());
  observation.observed["trashInfoPath"] = places.value("trashInfoPath", Json());
  observation.observed["contentSha256"] = nullptr;
  observation.observed["sourceGone"] = false;
  observation.observed["trashHoldsSource"] = false;
  observation.observed["trashInfoPresent"] = false;
  FileExecution<FileIdentity> bound = identity_member(arguments, "target");
  FileExecution<std::string> trash_path = text_member(places, "trashPath");
  FileExecution<std::string> info_path = text_member(places, "trashInfoPath");
  if (!bound || !trash_path || !info_path) return observation;
  if (fs::path(*trash_path).parent_path() != home.folders().trash_dir / "files" ||
      fs::path(*info_path).parent_path() != home.folders().trash_dir / "info") {
    return observation;
  }

  const bool source_gone = !bound_entry_in_place(home, arguments, "path", "target");
  struct stat status {};
  const bool trash_holds = ::lstat(trash_path->c_str(), &status) == 0 &&
                           status.st_ino == bound->inode && status.st_dev == bound->device;
  if (trash_holds && bound->kind == kKindFile) {
    foundation::UniqueFd fd(
        ::open(trash_path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (std::optional<std::string> digest = bounded_file_digest(std::move(fd))) {
      observation.observed["contentSha256"] = std::move(*digest);
    }
  }
  const bool info_present = ::lstat(info_path->c_str(), &status) == 0 && S_ISREG(status.st_mode);
  observation.observed["sourceGone"] = source_gone;
  observation.observed["trashHoldsSource"] = trash_holds;
  observation.observed["trashInfoPresent"] = info_present;
  observation.verified = source_gone && trash_holds && info_present;
  return observation;
}

Json find_trashed(const HomeDescriptor& home, const Json& arguments) {
  FileExecution<std::string> path = text_member(arguments, "path");
  FileExecution<FileIdentity> bound = identity_member(arguments, "target");
  if (!path || !bound || home.folders().trash_dir.empty()) return nullptr;
  FileExecution<TrashFolders> trash = open_trash(home.folders());
  if (!trash) return nullptr;
  FolderListing folder = list_open_folder(trash->info_fd.get());
  if (!folder) {
    return nullptr;
  }
  const std::string path_line = "\nPath=" + encode_trash_path(*path) + "\n";
  while (const dirent* item = ::readdir(folder.get())) {
    const std::string_view info_name = item->d_name;
    if (!info_name.ends_with(kTrashInfoSuffix)) continue;
    const std::string name(info_name.substr(0, info_name.size() - kTrashInfoSuffix.size()));
    struct stat status {};
    if (::fstatat(trash->files_fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        status.st_ino != bound->inode || status.st_dev != bound->device) {
      continue;
    }
    foundation::Result<std::string> info =
        foundation::read_file_bounded(trash->info / std::string(info_name), 64 * 1024);
    if (info && info->find(path_line) != std::string::npos) return trash_places(*trash, name);
  }
  return nullptr;
}

}  // namespace vask::execution::files
