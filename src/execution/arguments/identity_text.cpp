#include "execution/arguments/identity_text.hpp"

#include "foundation/unicode_text.hpp"

namespace vask::execution::arguments {

bool is_identity_text(std::string_view text, std::size_t max_bytes) {
  return text.size() <= max_bytes && !foundation::trim_white_space(text).empty() &&
         !has_control_character(text);
}

}  // namespace vask::execution::arguments
