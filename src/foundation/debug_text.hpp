// The debug renderings of texts in diagnostics: a quoted text with `"` and `\` escaped, and an
// optional text as `Some("…")` or `None`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vask::foundation {

std::string debug_quoted(std::string_view text);
std::string debug_optional(const std::optional<std::string>& text);

}  // namespace vask::foundation
