// The private copies of chat attachments: where they live (the "attachments" folder beside the
// database file) and how queued copies of deleted chats are removed without following links.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

inline constexpr std::string_view kChatAttachmentCleanupFailed = "attachment_cleanup_failed";

// The folder of private attachment copies: "attachments" in the folder of the database file.
std::filesystem::path chat_attachments_folder(const DataStore& store);

// The file name "<id>.blob" when `private_path` is exactly the managed copy of `attachment_id`
// in `folder` (the id a valid "attachment_" id holding no "/"); none for any other path.
std::optional<std::string> managed_attachment_file(const std::filesystem::path& folder,
                                                   std::string_view attachment_id,
                                                   std::string_view private_path);

// Removes `file_name` from `folder` relative to the folder opened with O_DIRECTORY|O_NOFOLLOW, so
// a link in place of the folder is refused and a link in place of the file is removed itself.
// A missing folder or file counts as removed. Other failures: "attachment_cleanup_failed" with
// the system's text.
// Requires: `file_name` is one path component.
std::expected<void, NativeDataError> unlink_managed_attachment(const std::filesystem::path& folder,
                                                               std::string_view file_name);

// Works through pending_chat_attachment_deletions (of `session_id`, or of every chat), under the
// write lock: a row whose path is exactly <folder>/<attachment id>.blob has its file unlinked;
// any other row is dropped without touching a file. Each row leaves the queue once handled; the
// first unlink failure ends the pass and leaves that row and later ones queued.
// Errors: "data_lock_failed", "data_storage_failed", "attachment_cleanup_failed".
std::expected<void, NativeDataError> cleanup_committed_chat_attachments(
    const DataStore& store, const std::optional<std::string_view>& session_id);

}  // namespace vask::data::store
