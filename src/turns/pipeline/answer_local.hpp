// The answer of a turn on the on-device content model, streamed to the main window.
#pragma once

#include <expected>

#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/answer_call.hpp"

namespace vask::turns::pipeline {

// The turn id as request id, natural sampling, the session's prompt cache, the turn's
// cancellation inside the model call, and every delta sent as "turn:response_delta". Errors: the
// prompt cache's, the local completion's, "turn_response_stream_mismatch".
std::expected<SynthesizedAnswer, ChatTurnError> local_answer(const AnswerCall& call);

}  // namespace vask::turns::pipeline
