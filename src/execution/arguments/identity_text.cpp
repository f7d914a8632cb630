#include "execution/arguments/identity_text.hpp"

#include "foundation/unicode_text.hpp"

namespace vask::execution::arguments {

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080 to U+009F are encoded C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool is_identity_text(std::string_view text, std::size_t max_bytes) {
  return text.size() <= max_bytes && !foundation::trim_white_space(text).empty() &&
         !has_control_character(text);
}

bool is_lower_hex_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace vask::execution::arguments
