// Text checks between the content model's raw output and what the user sees: removal of reasoning
// blocks from a finished answer, and detection of chat-template or tool-call markup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vask::turns::answers {

enum class ReasoningKind : std::uint8_t { think, thought };

struct ReasoningBlock {
  std::string text;
  ReasoningKind kind = ReasoningKind::think;

  friend bool operator==(const ReasoningBlock&, const ReasoningBlock&) = default;
};

struct SanitizedResponse {
  std::string answer;
  std::vector<ReasoningBlock> reasoning;  // in the order found
};

// Removes <think>…</think> and <thought>…</thought> blocks (tags in any ASCII case; an unclosed
// block runs to the end) and every stray tag, also tags that a removal joins back together. A
// text without tags comes back byte for byte; otherwise the answer is trimmed of white space.
SanitizedResponse sanitize_assistant_response(std::string_view text);

// Whether `text` holds "<|", "|>", "<tool_call" or "tool_call>" in any ASCII case, also when
// written with look-alike angle brackets.
bool has_model_protocol_markup(std::string_view text);

}  // namespace vask::turns::answers
