// Whether the content model may still be asked to explain a failed turn.
#pragma once

#include <cstdint>

#include "turns/chat_turn_error.hpp"

namespace vask::turns::answers {

enum class ContentModelDisposition : std::uint8_t {
  usable,               // the model may explain the failure
  unavailable,          // the model or its provider cannot be reached
  local_failure,        // the model's own output or worker failed
  persistence_failure,  // the failure happened while storing the turn
};

// Decided by the code first (a listed code wins whatever the category and stage), then by a
// content_model_unavailable category, then by the stage "persistence".
ContentModelDisposition content_model_disposition_for_failure(const ChatTurnError& error);

}  // namespace vask::turns::answers
