#include "turns/tool_proposals/internal/normalizer_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "foundation/unicode_text.hpp"

namespace vask::turns::tool_proposals::internal {

std::string_view first_characters(std::string_view text, std::size_t max_characters) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < max_characters; ++count) {
    i += foundation::unit_at(text, i).size();
  }
  return text.substr(0, i);
}

bool is_white_space_unit(std::string_view unit) {
  return !unit.empty() && foundation::trim_white_space(unit).empty();
}

bool is_alphanumeric_unit(std::string_view unit) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(unit.data());
  std::int32_t offset = 0;
  UChar32 value = 0;
  U8_NEXT(bytes, offset, static_cast<std::int32_t>(unit.size()), value);
  return value >= 0 && u_isalnum(value);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

}  // namespace vask::turns::tool_proposals::internal
