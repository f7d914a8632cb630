// One chosen file made into a staged attachment: opened without following it into a pipe or a
// device, checked to be a regular file of 1 byte to 8 MiB, read once, checked not to have changed
// while it was read, named, hashed, typed, its text taken (documents through the document
// extractor), and copied into the private root as "<attachment id>.blob" (0600, folder 0700),
// read back and verified. Keeps no state: persisting the result is the caller's business.
//
// All functions block on the file system; call them from a blocking-pool thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "attachments/attachment_product_error.hpp"
#include "attachments/attachment_records.hpp"
#include "execution/documents/document_extraction_error.hpp"

namespace vask::attachments::staging {

inline constexpr std::uint64_t kMaxAttachmentBytes = 8'388'608;
inline constexpr std::size_t kMaxDisplayNameCharacters = 240;

struct StagedAttachment {
  contracts::PersistedAttachment attachment;
  // The private copy; its text form is `attachment.private_path`. Callers delete it when a later
  // step of their batch fails.
  std::filesystem::path private_copy;
};

// The identity of the picked file: SHA-256 over its canonical path text, device, inode, size and
// the nanosecond field of its modification time, NUL-separated, in decimal.
std::string source_identity_digest(std::string_view canonical_path_text, const struct stat& status);

// The extraction error as the attachment's error, keeping the extractor's message; not retryable.
contracts::AttachmentProductError document_error(
    const execution::documents::DocumentExtractionError& error);

// Stages the file at `chosen_path` as attachment number `position` (0-based) of the picker
// operation `operation_id` in chat `session_id`, its copy written into `private_root`. A symbolic
// link stages its target. Staging the same file again under the same session, operation and
// position gives the same identifier and finds its copy in place.
// Errors: "attachment_source_unavailable", "attachment_not_file" (nothing read),
// "attachment_size_unsupported", "attachment_read_failed", "attachment_source_changed" (size,
// device, inode or modification time differ between the statuses before and after the read),
// "attachment_name_invalid", the document codes of document_error, "attachment_staging_failed".
// Nothing is left in the private root after a failure.
std::expected<StagedAttachment, contracts::AttachmentProductError> stage_selected_file(
    const std::filesystem::path& private_root, std::string_view session_id,
    std::string_view operation_id, std::uint64_t position, const std::filesystem::path& chosen_path);

}  // namespace vask::attachments::staging
