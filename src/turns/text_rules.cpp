#include "turns/internal/text_rules.hpp"

#include <algorithm>
#include <cstddef>

namespace vask::turns {
namespace {

constexpr std::size_t kMaxIdentifierBytes = 120;

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_capability_id(std::string_view text) {
  if (text.empty() || text.size() > kMaxIdentifierBytes) return false;
  return std::ranges::all_of(text, [](char c) {
    return is_lower_or_digit(c) || c == '-' || c == '.' || c == ':' || c == '_';
  });
}

bool is_snake_code(std::string_view text) {
  if (text.empty() || text.size() > kMaxIdentifierBytes) return false;
  return std::ranges::all_of(text, [](char c) { return is_lower_or_digit(c) || c == '_'; });
}

}  // namespace vask::turns
