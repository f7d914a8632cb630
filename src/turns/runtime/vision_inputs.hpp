// The proof that each image of a turn is still the private file staged for its chat, before any
// of it reaches the on-device model.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "data/store/data_store.hpp"
#include "inference/contracts/completion_request.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::runtime {

// The image attachments, in order, each read once from a regular file directly inside the
// private attachment store ("attachments" beside the database) whose length and SHA-256 still
// match what was staged; the bytes checked are the bytes handed on. Text and file attachments are
// skipped, and without images nothing is touched. Errors, at stage "attachment_vision":
// attachment_store_unavailable, local_vision_attachment_unavailable (with the I/O error's text),
// local_vision_attachment_invalid (not a regular file, or outside the store),
// local_vision_attachment_changed. The first failing image ends the call.
std::expected<std::vector<inference::contracts::LocalVisionInput>, ChatTurnError>
verified_local_vision_inputs(const data::store::DataStore& store,
                             std::span<const attachments::contracts::PersistedAttachment>
                                 attachments,
                             std::optional<std::string_view> turn_id);

}  // namespace vask::turns::runtime
