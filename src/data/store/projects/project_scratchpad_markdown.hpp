// The text rules of a project scratchpad: section titles, content normalisation, and the append
// and replace of a level-two section ("## <title>" on a line of its own, up to the next line that
// begins with "## "). Pure functions; errors are "data_invalid_field" for "project_scratchpad".
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"

namespace vask::data::store::projects {

inline constexpr std::size_t kScratchpadMaxBytes = 262'144;
inline constexpr std::size_t kScratchpadSectionMaxBytes = 120;

// The trimmed title: 1 to 120 bytes, no control character, not starting with "#".
// Else field "section", "scratchpad section is invalid".
std::expected<std::string, NativeDataError> validate_scratchpad_section(std::string_view section);

// Line endings made line feeds; at most 262144 bytes before trimming and no NUL, else field
// "content", "scratchpad content exceeds the local storage contract"; then trimmed (may be empty).
std::expected<std::string, NativeDataError> normalize_scratchpad_content(std::string_view content);

// `markdown` (trimmed) with the section `section` replaced by `body`, or added at the end.
// A result over 262144 bytes is refused as the content's.
std::expected<std::string, NativeDataError> replace_markdown_section(std::string_view markdown,
                                                                     std::string_view section,
                                                                     std::string_view body);

// `markdown` with `addition` appended to the body of `section` after a blank line, the section
// added at the end when missing.
std::expected<std::string, NativeDataError> append_markdown_section(std::string_view markdown,
                                                                    std::string_view section,
                                                                    std::string_view addition);

}  // namespace vask::data::store::projects
