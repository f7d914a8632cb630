// Whether a text carries chat-template or tool-call markup, so that it is never shown or replayed
// to a model as conversation.
#pragma once

#include <string_view>

namespace vask::turns::answers {

// True when the text, with look-alike angle brackets read as "<" and ">" and ASCII letters
// lower-cased, holds "<|", "|>", "<tool_call" or "tool_call>".
bool has_model_protocol_markup(std::string_view text);

}  // namespace vask::turns::answers
