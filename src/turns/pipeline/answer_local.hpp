// The answer of a turn on the on-device content model, streamed to the main window.
#pragma once

#include <expected>

#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/answer_call.hpp"
#include "turns/pipeline/pipeline_services.hpp"

namespace vask::turns::pipeline {

// The turn id as request id, natural sampling, the turn's cancellation inside the model call, and
// every delta sent as "turn:response_delta". A chat whose attachments hold images sends them,
// each checked again against what was staged, to the model with a vision projector; otherwise the
// text answer uses the session's prompt cache and `observer` sees its call before the model is
// asked. Errors: the image check's at "attachment_vision"; "local_vision_model_unsupported" at
// "local_model" for images on a model without a vision projector; the prompt cache's; the local
// completion's; "turn_response_stream_mismatch".
std::expected<SynthesizedAnswer, ChatTurnError> local_answer(const AnswerCall& call,
                                                             const PipelineObserver& observer);

}  // namespace vask::turns::pipeline
