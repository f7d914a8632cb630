// Removal of reasoning blocks from a finished answer before the user sees it.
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

}  // namespace vask::turns::answers
