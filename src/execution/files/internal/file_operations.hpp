// What each file capability does on disk, and how its outcome is read back. The executors and
// verifiers of file_capabilities.cpp call these; every path in `arguments` is the canonical one
// bound at resolution and is reached through the home descriptor only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "execution/files/internal/file_identity.hpp"
#include "execution/files/internal/home_descriptor.hpp"
#include "foundation/json.hpp"

namespace vask::execution::files {

inline constexpr std::string_view kFilesReadNotText = "files_read_not_text";
inline constexpr std::string_view kFilesReadChanged = "files_read_changed";
inline constexpr std::string_view kFilesTrashUnavailable = "files_trash_unavailable";
inline constexpr std::string_view kFilesDeleteFolderNotEmpty = "files_delete_folder_not_empty";

// Called by the write at "before_rename" and "after_rename" (a test seam; empty in production).
using FileStageHook = std::function<void(std::string_view stage)>;

// What a verifier found on disk.
struct FileObservation {
  bool verified = false;
  foundation::Json observed = foundation::Json::object();
};

// Members of a resolved value; errors kFilesArgumentsInvalid.
FileExecution<std::string> text_member(const foundation::Json& value, std::string_view key);
FileExecution<std::uint64_t> count_member(const foundation::Json& value, std::string_view key);
FileExecution<FileIdentity> identity_member(const foundation::Json& value, std::string_view key);

// Files up to this size get a content digest in a mutation's result; a larger one is known by its
// device and inode alone, so that no call reads a large file through after acting on it.
inline constexpr std::uint64_t kMaxDigestedFileBytes = 16 * 1024 * 1024;

// The SHA-256 of the regular file open at `fd` (closed afterwards), or nothing when it is not a
// regular file, holds more than kMaxDigestedFileBytes or cannot be read.
std::optional<std::string> bounded_file_digest(foundation::UniqueFd fd);

// Opens the entry for reading without following a link and gives bounded_file_digest of it while
// it is still `bound`; nothing otherwise.
std::optional<std::string> bound_file_digest(const EntryHandle& entry, const FileIdentity& bound);

// Result {canonicalPath, text, contentSha256, byteCount, truncated}. Errors kFilesTargetChanged,
// kFilesReadNotText (invalid UTF-8 or a NUL byte), kFilesIoFailed.
FileExecution<foundation::Json> read_file(const HomeDescriptor& home,
                                          const foundation::Json& arguments);
// What a read's receipt keeps of its result: all but the text, which goes to the caller only.
foundation::Json read_receipt_result(const foundation::Json& read);
// Reads the file of a verified read again: read_file's result, when its digest, byte count and
// cut flag are those `recorded` (the receipt's result) holds. Errors: read_file's, and
// kFilesReadChanged when the file no longer gives what was recorded.
FileExecution<foundation::Json> replay_read(const HomeDescriptor& home,
                                            const foundation::Json& arguments,
                                            const std::optional<foundation::Json>& recorded);
// Result {canonicalPath, entries [{name, kind, bytes}], entryCount, truncated}: the maxEntries
// smallest names by bytes, in order; only those entries are examined.
FileExecution<foundation::Json> list_folder(const HomeDescriptor& home,
                                            const foundation::Json& arguments);
// The mutations read their outcome back after acting (the observe_* functions below) and return
// that observation as their result, so a verifier can judge a result alone, the same way on a
// replay as on the first run. The effect of a move, trash or delete is proved by device and
// inode; its contentSha256 is that of a file of at most kMaxDigestedFileBytes, else null.
// Result {canonicalPath, contentSha256, byteCount} as read back.
FileExecution<foundation::Json> write_file(const HomeDescriptor& home,
                                           const foundation::Json& arguments,
                                           std::string_view temporary_name,
                                           const FileStageHook& stage_hook);
// Result {canonicalPath, destinationPath, contentSha256, sourceGone, destinationHoldsSource}.
FileExecution<foundation::Json> move_entry(const HomeDescriptor& home,
                                           const foundation::Json& arguments);
// The entry keeps its name in the trash, cut so that its .trashinfo name fits 255 bytes and
// given ".2", ".3", ... on a clash. Result {canonicalPath, trashPath, trashInfoPath,
// contentSha256, sourceGone, trashHoldsSource, trashInfoPresent}. Error kFilesTrashUnavailable
// when the trash cannot be prepared (a link stands in place of one of its folders) or lies on
// another file system (nothing is copied).
FileExecution<foundation::Json> trash_entry(const HomeDescriptor& home,
                                            const foundation::Json& arguments);
// Result {canonicalPath, contentSha256 (taken before deleting), gone}.
// Error kFilesDeleteFolderNotEmpty for a folder with entries.
FileExecution<foundation::Json> delete_entry(const HomeDescriptor& home,
                                             const foundation::Json& arguments);

// The name of the write's temporary file, from the call's argument digest, so a later process
// can find what a crashed one left behind.
std::string write_temporary_name(std::string_view resolved_argument_digest);

// Read-back of a mutation: `verified` when the effect stands on disk; `observed` in the form
// of the call's result. `places` names the trash entry ({trashPath, trashInfoPath}).
FileObservation observe_write(const HomeDescriptor& home, const foundation::Json& arguments);
FileObservation observe_move(const HomeDescriptor& home, const foundation::Json& arguments);
FileObservation observe_trash(const HomeDescriptor& home, const foundation::Json& arguments,
                              const foundation::Json& places);
FileObservation observe_delete(const HomeDescriptor& home, const foundation::Json& arguments);

// The entry at the path under `path_key`, checked to be the one bound under `identity_key`.
// Errors: kFilesArgumentsInvalid, kFilesTargetChanged, the home descriptor's.
struct BoundEntry {
  EntryHandle entry;
  FileIdentity identity;
};
FileExecution<BoundEntry> bound_entry(const HomeDescriptor& home, const foundation::Json& arguments,
                                      std::string_view path_key, std::string_view identity_key);

// Whether the entry bound under `identity_key` still stands, unchanged, at `path_key`.
bool bound_entry_in_place(const HomeDescriptor& home, const foundation::Json& arguments,
                          std::string_view path_key, std::string_view identity_key);

// Finds the trash entry holding the bound target of a trash call whose result was lost: its
// {trashPath, trashInfoPath}, or null when there is none.
foundation::Json find_trashed(const HomeDescriptor& home, const foundation::Json& arguments);

}  // namespace vask::execution::files
