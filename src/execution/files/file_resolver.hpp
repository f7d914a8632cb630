// Resolution of the six file capabilities: a request becomes the arguments and the effect of one
// call, bound to the canonical path inside home and to the identity of the entry found there.
// Nothing on disk is changed; every refusal is a FileResolutionError.
#pragma once

#include <string_view>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/files/file_effect_context.hpp"
#include "execution/files/file_requests.hpp"
#include "execution/files/paths/file_resolution_error.hpp"
#include "execution/files/paths/home_folders.hpp"

namespace vask::execution::files {

inline constexpr std::string_view kFilesReadCapabilityId = "files.read";
inline constexpr std::string_view kFilesListCapabilityId = "files.list";
inline constexpr std::string_view kFilesWriteCapabilityId = "files.write";
inline constexpr std::string_view kFilesMoveCapabilityId = "files.move";
inline constexpr std::string_view kFilesTrashCapabilityId = "files.trash";
inline constexpr std::string_view kFilesDeletePermanentlyCapabilityId = "files.delete_permanently";

inline constexpr std::string_view kReadFileOperation = "read_file";
inline constexpr std::string_view kListFolderOperation = "list_folder";
inline constexpr std::string_view kWriteFileOperation = "write_file";
inline constexpr std::string_view kMoveFileOperation = "move_file";
inline constexpr std::string_view kTrashFileOperation = "trash_file";
inline constexpr std::string_view kDeleteFilePermanentlyOperation = "delete_file_permanently";

// The resource type and data class of every file effect.
inline constexpr std::string_view kLocalFileResource = "local_file";

namespace resolver {

struct ResolvedFileCall {
  arguments::ResolvedExecutionArguments arguments;
  effects::EffectDescriptorV0 effect;
};

// Each resolver confines its paths to `folders` (confine_path_to_home) and binds what it found.
// The forms without `folders` use the home and application folders of this process.
//
// read: non-strict; an existing file; maxBytes 1..16 MiB. Value {path, maxBytes, target}.
// list: non-strict; an existing folder; maxEntries 1..10,000. Value {path, maxEntries, target}.
// write: strict; a new entry or an existing file, never a symbolic link; content valid UTF-8 of
//   at most 16 MiB. Value {path, content, contentSha256, replaces (the file's identity or null)};
//   irreversible when it replaces a file, reversible when it creates one.
// move: strict for both; an existing file, folder or link; the destination must not exist and
//   must not lie inside the source. Value {sourcePath, destinationPath, source}; reversible.
// trash: strict; an existing file, folder or link. Value {path, target}; reversible.
// delete_permanently: strict; an existing file, folder or link (the link itself).
//   Value {path, target}; irreversible.
// Paths are canonical; a final symbolic link is kept as the entry for write, move, trash and
// delete. Errors: the confinement's, kFilesRequestInvalid (limits, or arguments too large),
// kFilesPathNotFound, kFilesPathWrongKind (a folder, device or pipe where another kind is
// wanted), kFilesDestinationExists.
FileResult<ResolvedFileCall> resolve_file_read(const FileEffectContext& context,
                                               const FileReadRequest& request,
                                               const HomeFolders& folders);
FileResult<ResolvedFileCall> resolve_file_list(const FileEffectContext& context,
                                               const FileListRequest& request,
                                               const HomeFolders& folders);
FileResult<ResolvedFileCall> resolve_file_write(const FileEffectContext& context,
                                                const FileWriteRequest& request,
                                                const HomeFolders& folders);
FileResult<ResolvedFileCall> resolve_file_move(const FileEffectContext& context,
                                               const FileMoveRequest& request,
                                               const HomeFolders& folders);
FileResult<ResolvedFileCall> resolve_file_trash(const FileEffectContext& context,
                                                const FileTrashRequest& request,
                                                const HomeFolders& folders);
FileResult<ResolvedFileCall> resolve_file_delete_permanently(
    const FileEffectContext& context, const FileDeletePermanentlyRequest& request,
    const HomeFolders& folders);

FileResult<ResolvedFileCall> resolve_file_read(const FileEffectContext& context,
                                               const FileReadRequest& request);
FileResult<ResolvedFileCall> resolve_file_list(const FileEffectContext& context,
                                               const FileListRequest& request);
FileResult<ResolvedFileCall> resolve_file_write(const FileEffectContext& context,
                                                const FileWriteRequest& request);
FileResult<ResolvedFileCall> resolve_file_move(const FileEffectContext& context,
                                               const FileMoveRequest& request);
FileResult<ResolvedFileCall> resolve_file_trash(const FileEffectContext& context,
                                                const FileTrashRequest& request);
FileResult<ResolvedFileCall> resolve_file_delete_permanently(
    const FileEffectContext& context, const FileDeletePermanentlyRequest& request);

}  // namespace resolver
}  // namespace vask::execution::files
