#include "turns/selection/configured_name_match.hpp"

#include <string>

#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::selection {
namespace {

// The text's scalars, each replaced by its full lowercase mapping.
std::u32string lowered_scalars(std::string_view text) {
  std::u32string lowered;
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(text)) {
    lowered += foundation::lowercase_scalar(unit.scalar);
  }
  return lowered;
}

}  // namespace

bool configured_resource_name_is_explicit(std::string_view request,
                                          std::string_view configured_name) {
  const std::string_view name = foundation::trim_white_space(configured_name);
  if (name.size() < 3 || foundation::has_control_character(name)) return false;
  const std::u32string text = lowered_scalars(request);
  const std::u32string needle = lowered_scalars(name);
  for (std::size_t at = text.find(needle); at != std::u32string::npos;
       at = text.find(needle, at + needle.size())) {
    const std::size_t after = at + needle.size();
    const bool word_before = at > 0 && foundation::is_alphabetic_or_numeric(text[at - 1]);
    const bool word_after =
        after < text.size() && foundation::is_alphabetic_or_numeric(text[after]);
    if (!word_before && !word_after) return true;
  }
  return false;
}

}  // namespace vask::turns::selection
