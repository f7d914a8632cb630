#include "turns/answers/response_sanitising.hpp"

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

// Removes each `tag` (lower case) found in one left-to-right pass over `text`, ignoring ASCII
// case; whether any was.
bool remove_all(std::string& text, std::string_view tag) {
  const std::string lowered = ascii_lowered(text);
  std::string kept;
  std::size_t from = 0;
  for (std::size_t at = lowered.find(tag); at != std::string::npos;
       at = lowered.find(tag, from)) {
    kept.append(text, from, at - from);
    from = at + tag.size();
  }
  if (from == 0) return false;
  kept.append(text, from);
  text = std::move(kept);
  return true;
}

}  // namespace

SanitizedResponse sanitize_assistant_response(std::string_view text) {
  SanitizedResponse result;
  std::string output;
  std::string_view rest = text;
  while (rest.size() > 6) {
    const std::string lowered = ascii_lowered(rest);
    std::size_t open_at = lowered.find(kReasoningTags[0].open);
    const ReasoningTags* tags = &kReasoningTags[0];
    const std::size_t thought_at =
        rest.size() >= 9 ? lowered.find(kReasoningTags[1].open) : std::string::npos;
    if (thought_at < open_at) {
      open_at = thought_at;
      tags = &kReasoningTags[1];
    }
    if (open_at == std::string::npos) break;
    output += rest.substr(0, open_at);
    const std::size_t body_at = open_at + tags->open.size();
    const std::size_t close_at = lowered.find(tags->close, body_at);
    if (close_at == std::string::npos) {
      result.reasoning.push_back({std::string(rest.substr(body_at)), tags->kind});
      rest = {};
      break;
    }
    result.reasoning.push_back({std::string(rest.substr(body_at, close_at - body_at)), tags->kind});
    rest = rest.substr(close_at + tags->close.size());
  }
  output += rest;
  // One removal can join the pieces of another tag, so repeat until a whole round removes none.
  for (bool removed = true; removed;) {
    removed = false;
    for (const ReasoningTags& tags : kReasoningTags) {
      removed = remove_all(output, tags.open) || removed;
      removed = remove_all(output, tags.close) || removed;
    }
  }
  if (result.reasoning.empty() && output == text) {
    result.answer = std::string(text);
  } else {
    result.answer = std::string(foundation::trim_white_space(output));
  }
  return result;
}

bool has_model_protocol_markup(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, char>, 8> kLookAlikes = {{
      {"\u2039", '<'}, {"\u3008", '<'}, {"\u300A", '<'}, {"\uFF1C", '<'},
      {"\u203A", '>'}, {"\u3009", '>'}, {"\u300B", '>'}, {"\uFF1E", '>'},
  }};
  std::string normalised;
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [look_alike, bracket] : kLookAlikes) {
      if (text.substr(i, look_alike.size()) == look_alike) {
        normalised += bracket;
        i += look_alike.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) normalised += ascii_lower(text[i++]);
  }
  for (std::string_view marker : {"<|", "|>", "<tool_call", "tool_call>"}) {
    if (normalised.find(marker) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vask::turns::answers
