#include "turns/tool_proposals/internal/utf8_scan.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vask::turns::tool_proposals::internal {

Utf8Unit utf8_unit_at(std::string_view text, std::size_t i) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto offset = static_cast<std::int32_t>(i);
  UChar32 value = 0;
  U8_NEXT(bytes, offset, length, value);
  if (value < 0) return {-1, 1};
  return {value, static_cast<std::size_t>(offset) - i};
}

std::string_view first_characters(std::string_view text, std::size_t max_characters) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < max_characters; ++count) {
    i += utf8_unit_at(text, i).bytes;
  }
  return text.substr(0, i);
}

bool is_white_space(int value) { return value >= 0 && u_isUWhiteSpace(value); }

}  // namespace vask::turns::tool_proposals::internal
