#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "execution/files/internal/file_operations.hpp"

namespace vask::execution::files {
namespace {

using foundation::Json;

constexpr bool kStrict = true;

// The content digest of a file entry; null for folders and links, for a file too large to
// digest, or when it cannot be read.
Json file_digest_or_null(const EntryHandle& entry, const FileIdentity& bound) {
  if (bound.kind != kKindFile) return nullptr;
  std::optional<std::string> digest = bound_file_digest(entry, bound);
  return digest ? Json(std::move(*digest)) : Json(nullptr);
}

}  // namespace

FileExecution<BoundEntry> bound_entry(const HomeDescriptor& home, const Json& arguments,
                                      std::string_view path_key, std::string_view identity_key) {
  FileExecution<std::string> path = text_member(arguments, path_key);
  if (!path) return std::unexpected(path.error());
  FileExecution<FileIdentity> bound = identity_member(arguments, identity_key);
  if (!bound) return std::unexpected(bound.error());
  FileExecution<EntryHandle> entry = home.entry(*path, kStrict);
  if (!entry) return std::unexpected(entry.error());
  auto status = entry_status(*entry);
  if (!status) return std::unexpected(status.error());
  if (!*status || !same_target(*bound, **status)) {
    return execution_failure(kFilesTargetChanged, "the entry changed after it was resolved");
  }
  return BoundEntry{std::move(*entry), std::move(*bound)};
}

bool bound_entry_in_place(const HomeDescriptor& home, const Json& arguments,
                          std::string_view path_key, std::string_view identity_key) {
  return bound_entry(home, arguments, path_key, identity_key).has_value();
}

FileExecution<Json> move_entry(const HomeDescriptor& home, const Json& arguments) {
  auto source = bound_entry(home, arguments, "sourcePath", "source");
  if (!source) return std::unexpected(source.error());
  FileExecution<std::string> destination_path = text_member(arguments, "destinationPath");
  if (!destination_path) return std::unexpected(destination_path.error());
  FileExecution<EntryHandle> destination = home.entry(*destination_path, kStrict);
  if (!destination) return std::unexpected(destination.error());

  EntryHandle& entry = source->entry;
  if (::renameat2(entry.folder.get(), entry.name.c_str(), destination->folder.get(),
                  destination->name.c_str(), RENAME_NOREPLACE) != 0) {
    switch (errno) {
      case EEXIST:
        return execution_failure(kFilesDestinationExists,
                                 "something already exists at the destination");
      case ENOENT:
        return execution_failure(kFilesTargetChanged, "the entry changed after it was resolved");
      case EXDEV:
        return execution_failure(kFilesIoFailed,
                                 "the destination lies on another file system than the source");
      default:
        return execution_failure(kFilesIoFailed, "the entry could not be moved");
    }
  }
  ::fsync(destination->folder.get());
  ::fsync(entry.folder.get());
  return observe_move(home, arguments).observed;
}

FileObservation observe_move(const HomeDescriptor& home, const Json& arguments) {
  FileObservation observation;
  observation.observed["canonicalPath"] = arguments.value("sourcePath", Json());
  observation.observed["destinationPath"] = arguments.value("destinationPath", Json());
  observation.observed["contentSha256"] = nullptr;
  observation.observed["sourceGone"] = false;
  observation.observed["destinationHoldsSource"] = false;
  FileExecution<std::string> source_path = text_member(arguments, "sourcePath");
  FileExecution<std::string> destination_path = text_member(arguments, "destinationPath");
  FileExecution<FileIdentity> bound = identity_member(arguments, "source");
  if (!source_path || !destination_path || !bound) return observation;

  FileExecution<EntryHandle> source = home.entry(*source_path, kStrict);
  FileExecution<EntryHandle> destination = home.entry(*destination_path, kStrict);
  if (!source || !destination) return observation;
  auto source_status = entry_status(*source);
  auto destination_status = entry_status(*destination);
  const bool source_gone = source_status && !source_status->has_value();
  const bool destination_holds = destination_status && destination_status->has_value() &&
                                 (*destination_status)->st_ino == bound->inode &&
                                 (*destination_status)->st_dev == bound->device;
  if (destination_holds) {
    observation.observed["contentSha256"] = file_digest_or_null(*destination, *bound);
  }
  observation.observed["sourceGone"] = source_gone;
  observation.observed["destinationHoldsSource"] = destination_holds;
  observation.verified = source_gone && destination_holds;
  return observation;
}

FileExecution<Json> delete_entry(const HomeDescriptor& home, const Json& arguments) {
  auto target = bound_entry(home, arguments, "path", "target");
  if (!target) return std::unexpected(target.error());
  auto& [entry, bound] = *target;
  Json digest = file_digest_or_null(entry, bound);

  const int flags = bound.kind == kKindFolder ? AT_REMOVEDIR : 0;
  if (::unlinkat(entry.folder.get(), entry.name.c_str(), flags) != 0) {
    switch (errno) {
      case ENOTEMPTY:
      case EEXIST:
        return execution_failure(kFilesDeleteFolderNotEmpty,
                                 "the folder is not empty; move it to the trash instead");
      case ENOENT:
        return execution_failure(kFilesTargetChanged, "the entry changed after it was resolved");
      default:
        return execution_failure(kFilesIoFailed, "the entry could not be deleted");
    }
  }
  ::fsync(entry.folder.get());

  Json result = Json::object();
  result["canonicalPath"] = arguments["path"];
  result["contentSha256"] = std::move(digest);
  result["gone"] = observe_delete(home, arguments).verified;
  return result;
}

FileObservation observe_delete(const HomeDescriptor& home, const Json& arguments) {
  FileObservation observation;
  observation.observed["canonicalPath"] = arguments.value("path", Json());
  observation.observed["contentSha256"] = nullptr;
  observation.observed["gone"] = false;
  FileExecution<std::string> path = text_member(arguments, "path");
  FileExecution<FileIdentity> bound = identity_member(arguments, "target");
  if (!path || !bound) return observation;
  FileExecution<EntryHandle> entry = home.entry(*path, kStrict);
  if (!entry) return observation;
  auto status = entry_status(*entry);
  if (!status) return observation;
  const bool gone = !status->has_value() || (*status)->st_ino != bound->inode ||
                    (*status)->st_dev != bound->device;
  observation.observed["gone"] = gone;
  observation.verified = gone;
  return observation;
}

}  // namespace vask::execution::files
