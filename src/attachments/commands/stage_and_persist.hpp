// The step both adding commands share: stage every chosen file, check the chat's aggregate size
// limit and store the batch, so that a batch is attached whole or not at all.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_product_error.hpp"
#include "attachments/attachment_records.hpp"
#include "data/store/data_store.hpp"

namespace vask::attachments::commands {

// The bytes a chat's unbound attachments may hold together, the new batch included.
inline constexpr std::uint64_t kMaxUnboundAttachmentBytes = 20'971'520;

// Stages `paths` in order (position 0 first) into `private_root`, checks that `unbound_bytes`
// plus the batch stay within kMaxUnboundAttachmentBytes and inserts the batch for
// `operation_id`. Answers the records the store holds for the operation in this chat.
// On any failure no private copy of the batch is left (as far as removal succeeds).
// Errors: staging's; "attachment_aggregate_limit_exceeded" with `aggregate_limit_diagnostic`;
// the store's (via data_error).
std::expected<std::vector<contracts::ChatAttachmentRecord>, contracts::AttachmentProductError>
stage_and_persist_paths(const data::store::DataStore& store,
                        const std::filesystem::path& private_root, std::string_view session_id,
                        std::string_view operation_id,
                        const std::vector<std::filesystem::path>& paths,
                        std::uint64_t unbound_bytes, std::string_view aggregate_limit_diagnostic);

}  // namespace vask::attachments::commands
