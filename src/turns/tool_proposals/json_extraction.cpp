#include "turns/tool_proposals/json_extraction.hpp"

#include "foundation/unicode_text.hpp"

namespace vask::turns::tool_proposals {
namespace {

constexpr std::string_view kFence = "```";

bool starts_with_white_space(std::string_view text) {
  if (text.empty()) return false;
  const std::string_view trimmed = foundation::trim_white_space(text);
  return trimmed.empty() || trimmed.data() != text.data();
}

std::string_view trim_leading_white_space(std::string_view text) {
  const std::string_view trimmed = foundation::trim_white_space(text);
  if (trimmed.empty()) return {};
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

bool is_json_label(std::string_view label) {
  constexpr std::string_view kJson = "json";
  if (label.size() < kJson.size()) return false;
  for (std::size_t i = 0; i < kJson.size(); ++i) {
    char c = label[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kJson[i]) return false;
  }
  const std::string_view after = label.substr(kJson.size());
  return after.empty() || starts_with_white_space(after);
}

}  // namespace

// The strict test runs through the embedded scan, whose checks follow the strict reader's rules
// without building the value: the trimmed text is one structure exactly when the scan's first
// structure starts at its first byte and ends at its last.
std::optional<std::string_view> valid_json_structure(std::string_view text) {
  const std::string_view trimmed = foundation::trim_white_space(text);
  if (!starts_and_ends_like_json(trimmed)) return std::nullopt;
  const auto found = embedded_json_structure(trimmed);
  if (!found || found->size() != trimmed.size()) return std::nullopt;
  return trimmed;
}

std::optional<std::string_view> supported_json_fence_body(std::string_view body) {
  std::size_t at = 0;
  while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
  std::string_view rest = body.substr(at);
  if (rest.starts_with("\r\n")) return foundation::trim_white_space(rest.substr(2));
  if (rest.starts_with('\n')) return foundation::trim_white_space(rest.substr(1));
  rest = trim_leading_white_space(rest);
  if (rest.empty()) return std::nullopt;
  if (rest.front() == '{' || rest.front() == '[') return foundation::trim_white_space(rest);
  if (!is_json_label(rest)) return std::nullopt;
  return foundation::trim_white_space(rest.substr(4));
}

bool starts_and_ends_like_json(std::string_view text) {
  if (text.empty()) return false;
  return (text.front() == '[' && text.back() == ']') ||
         (text.front() == '{' && text.back() == '}');
}

ToolProposalResult<std::string_view> bounded_tool_proposal_json(std::string_view text) {
  if (text.size() > kMaxToolProposalTextBytes) {
    return std::unexpected(ToolProposalError::invalid_output());
  }
  const std::string_view trimmed = foundation::trim_white_space(text);
  // The scan of the whole text answers both the strict test (step one) and the last resort.
  std::optional<std::optional<std::string_view>> embedded_in_whole;
  if (starts_and_ends_like_json(trimmed)) {
    embedded_in_whole = embedded_json_structure(trimmed);
    if (*embedded_in_whole && (*embedded_in_whole)->size() == trimmed.size()) return trimmed;
  }

  std::size_t search_from = 0;
  while (true) {
    const std::size_t opening = trimmed.find(kFence, search_from);
    if (opening == std::string_view::npos) break;
    const std::size_t closing = trimmed.find(kFence, opening + kFence.size());
    if (closing == std::string_view::npos) break;
    const std::string_view body =
        trimmed.substr(opening + kFence.size(), closing - opening - kFence.size());
    // The candidate is trimmed, so one scan answers both: when it is one structure, the scan's
    // first structure is the whole candidate.
    if (auto candidate = supported_json_fence_body(body)) {
      if (auto embedded = embedded_json_structure(*candidate)) return *embedded;
    }
    search_from = closing + kFence.size();
  }

  if (!embedded_in_whole) embedded_in_whole = embedded_json_structure(trimmed);
  if (*embedded_in_whole) return **embedded_in_whole;
  return std::unexpected(ToolProposalError::invalid_output());
}

}  // namespace vask::turns::tool_proposals
