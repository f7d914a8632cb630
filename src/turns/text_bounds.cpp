#include "turns/text_bounds.hpp"

#include "foundation/unicode_text.hpp"

namespace vask::turns {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string bounded_head(std::string_view text, std::size_t max_bytes) {
  return std::string(foundation::cut_to_byte_limit(text, max_bytes));
}

std::string bounded_tail(std::string_view text, std::size_t max_bytes) {
  if (max_bytes >= text.size()) return std::string(text);
  std::size_t start = text.size() - max_bytes;
  while (start < text.size() && is_continuation(text[start])) ++start;
  return std::string(text.substr(start));
}

std::string truncate_chars(std::string_view text, std::size_t count) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    if (characters == count) return std::string(text.substr(0, i));
    ++characters;
  }
  return std::string(text);
}

}  // namespace vask::turns
