#include "mods/mod_identifier.hpp"

#include <algorithm>

namespace vask::mods {
namespace {

bool letter_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_valid_mod_id(std::string_view mod_id) {
  if (mod_id.size() < 3 || mod_id.size() > 200) return false;
  if (!letter_or_digit(mod_id.front()) || !letter_or_digit(mod_id.back())) return false;
  return std::ranges::all_of(
      mod_id, [](char c) { return letter_or_digit(c) || c == '-' || c == '.' || c == '_'; });
}

}  // namespace vask::mods
