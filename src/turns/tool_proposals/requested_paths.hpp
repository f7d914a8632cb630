// What the user's own request says about paths: whether a path the model wrote stands in the
// request as a whole token, and the one file name with a given extension the user wrote.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vask::turns::tool_proposals {

// Whether `character` (the UTF-8 bytes of one character) delimits an exact path in a request:
// Unicode White_Space, or one of ! " ' ( ) , : ; < = > ? [ ] ` { }. A full stop, slashes and the
// hyphen do not.
bool is_exact_path_boundary(std::string_view character);

// Whether `path` (1 to 8192 bytes, no control character) occurs in `request` with the start or a
// boundary character before it and, after it, the end, a boundary character, or a full stop
// followed by white space or the end. Every occurrence is tried.
bool prompt_contains_exact_path(std::string_view request, std::string_view path);

// The one file name with extension `extension` (without the dot, matched without ASCII case)
// that `request` holds as a white-space separated word, with surrounding quotes, brackets and
// punctuation trimmed, spelled as the user wrote it. Nothing when there is none or more than one
// distinct name. Names with a slash, a backslash or a control character, or of 256 bytes or
// more, do not count.
std::optional<std::string> exact_requested_filename(std::string_view request,
                                                    std::string_view extension);

}  // namespace vask::turns::tool_proposals
