#include "turns/answers/protocol_markup.hpp"

#include <array>
#include <string>
#include <utility>

namespace vask::turns::answers {
namespace {

constexpr std::array<std::pair<std::string_view, char>, 8> kLookAlikes{{
    {"\u2039", '<'}, {"\u3008", '<'}, {"\u300A", '<'}, {"\uFF1C", '<'},
    {"\u203A", '>'}, {"\u3009", '>'}, {"\u300B", '>'}, {"\uFF1E", '>'},
}};

constexpr std::array<std::string_view, 4> kMarkers{"<|", "|>", "<tool_call", "tool_call>"};

std::string normalised(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const auto& [look_alike, bracket] : kLookAlikes) {
      if (text.substr(at).starts_with(look_alike)) {
        out.push_back(bracket);
        at += look_alike.size();
        replaced = true;
        break;
      }
    }
    if (replaced) continue;
    const char c = text[at++];
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

}  // namespace

bool has_model_protocol_markup(std::string_view text) {
  const std::string plain = normalised(text);
  for (std::string_view marker : kMarkers) {
    if (plain.find(marker) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vask::turns::answers
