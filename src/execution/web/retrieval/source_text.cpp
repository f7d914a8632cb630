#include "execution/web/retrieval/source_text.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::web::retrieval {
namespace {

constexpr std::array<std::string_view, 10> kBlockedWords = {
    "crap", "damn", "fuck", "shit", "bitch", "fucked", "shitty", "bastard", "fucking", "bullshit"};

bool is_unsafe(char32_t scalar) {
  return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F) ||
         (scalar >= 0x200B && scalar <= 0x200D) || scalar == 0xFEFF;
}

bool has_blocked_word(std::string_view text) {
  const std::vector<foundation::Utf8Unit> units = foundation::utf8_units(text);
  std::size_t i = 0;
  while (i < units.size()) {
    if (!foundation::is_alphabetic_or_numeric(units[i].scalar)) {
      ++i;
      continue;
    }
    const std::size_t start = units[i].start;
    while (i < units.size() && foundation::is_alphabetic_or_numeric(units[i].scalar)) ++i;
    const std::string word = foundation::to_lower_full(text.substr(start, units[i - 1].end - start));
    for (std::string_view blocked : kBlockedWords) {
      if (word == blocked) return true;
    }
  }
  return false;
}

}  // namespace

bool contains_unsafe_source_text(std::string_view text) {
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(text)) {
    if (is_unsafe(unit.scalar)) return true;
  }
  return false;
}

std::optional<std::string> sanitize_preview_text(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(text)) {
    if (!is_unsafe(unit.scalar)) safe.append(text.substr(unit.start, unit.end - unit.start));
  }
  std::string joined;
  for (std::string_view piece : foundation::split_at_white_space(safe)) {
    if (!joined.empty()) joined += ' ';
    joined.append(piece);
  }
  if (joined.empty() || has_blocked_word(joined)) return std::nullopt;
  return joined;
}

std::string truncate_chars(std::string_view text, std::size_t max_chars) {
  const std::vector<foundation::Utf8Unit> units = foundation::utf8_units(text);
  if (units.size() <= max_chars) return std::string(text);
  return std::string(text.substr(0, units[max_chars].start));
}

}  // namespace vask::execution::web::retrieval
