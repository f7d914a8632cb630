#include "turns/answers/response_sanitising.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/unicode_text.hpp"

namespace vask::turns::answers {
namespace {

struct ReasoningTags {
  ReasoningKind kind;
  std::string_view open;
  std::string_view close;
};

constexpr std::array<ReasoningTags, 2> kReasoningTags = {{
    {ReasoningKind::think, "<think>", "</think>"},
    {ReasoningKind::thought, "<thought>", "</thought>"},
}};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

// Whether `text` ends with `tag` (lower case), ignoring ASCII case.
bool ends_with_tag(std::string_view text, std::string_view tag) {
  if (text.size() < tag.size()) return false;
  const std::string_view end = text.substr(text.size() - tag.size());
  return std::ranges::equal(end, tag, [](char a, char b) { return ascii_lower(a) == b; });
}

// `text` with every reasoning tag removed, also those that a removal joins together. Tags cannot
// overlap (each starts with "<", ends with ">" and holds neither inside), so every order of
// removal ends in the same text; removing each one as soon as its last byte arrives takes one pass.
std::string without_stray_tags(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    kept += c;
    if (c != '>') continue;
    for (const ReasoningTags& tags : kReasoningTags) {
      for (std::string_view tag : {tags.open, tags.close}) {
        if (ends_with_tag(kept, tag)) kept.resize(kept.size() - tag.size());
      }
    }
  }
  return kept;
}

// The position of the next `tag` at or after `from` in `lowered`, searched again only once
// `from` has passed the one found last, so the text is searched once per tag in all.
class NextTag {
 public:
  NextTag(std::string_view lowered, std::string_view tag) : lowered_(lowered), tag_(tag) {}

  std::size_t at_or_after(std::size_t from) {
    if (!searched_ || (found_ != std::string_view::npos && found_ < from)) {
      found_ = lowered_.find(tag_, from);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view lowered_;
  std::string_view tag_;
  bool searched_ = false;
  std::size_t found_ = std::string_view::npos;
};

}  // namespace

SanitizedResponse sanitize_assistant_response(std::string_view text) {
  SanitizedResponse result;
  const std::string lowered = ascii_lowered(text);
  NextTag next_think(lowered, kReasoningTags[0].open);
  NextTag next_thought(lowered, kReasoningTags[1].open);
  std::string output;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t open_at = next_think.at_or_after(from);
    const ReasoningTags* tags = &kReasoningTags[0];
    if (const std::size_t thought_at = next_thought.at_or_after(from); thought_at < open_at) {
      open_at = thought_at;
      tags = &kReasoningTags[1];
    }
    if (open_at == std::string::npos) break;
    output += text.substr(from, open_at - from);
    const std::size_t body_at = open_at + tags->open.size();
    const std::size_t close_at = lowered.find(tags->close, body_at);
    if (close_at == std::string::npos) {
      result.reasoning.push_back({std::string(text.substr(body_at)), tags->kind});
      from = text.size();
      break;
    }
    result.reasoning.push_back({std::string(text.substr(body_at, close_at - body_at)), tags->kind});
    from = close_at + tags->close.size();
  }
  output += text.substr(from);
  output = without_stray_tags(output);
  if (result.reasoning.empty() && output == text) {
    result.answer = std::string(text);
  } else {
    result.answer = std::string(foundation::trim_white_space(output));
  }
  return result;
}

}  // namespace vask::turns::answers
