#include "foundation/debug_text.hpp"

namespace vask::foundation {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string debug_optional(const std::optional<std::string>& text) {
  return text ? "Some(" + debug_quoted(*text) + ")" : "None";
}

}  // namespace vask::foundation
