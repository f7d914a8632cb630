// The private copies of staged files: a folder only this user can enter, and whole files written
// atomically under names derived from their content, so that writing the same copy again is a
// no-op and a different content under the same name is refused.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "attachments/attachment_product_error.hpp"

namespace vask::attachments::staging {

// Creates `directory` and any missing parent (0700) and sets its bits to 0700.
// Errors: "attachment_staging_failed" (retryable), "private attachment staging failed: " + cause.
std::expected<void, contracts::AttachmentProductError> create_private_directory(
    const std::filesystem::path& directory);

// Writes `bytes` to `target` (0600) through "<target stem>.partial-<pid>" created exclusively
// beside it, synced and renamed. A regular file already at `target` with the same SHA-256 is kept
// and nothing is written. A failed write leaves no temporary file and never a partial target.
// Errors, all "attachment_staging_failed" and retryable: "private attachment staging failed: "
// followed by "an attachment identifier collision was detected" (another content at `target`) or
// by the system error's text.
std::expected<void, contracts::AttachmentProductError> write_private_atomic(
    const std::filesystem::path& target, std::string_view bytes);

}  // namespace vask::attachments::staging
