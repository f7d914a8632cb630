// Cleaning and bounding the untrusted texts of search result cards.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vask::execution::web::retrieval {

// Whether `text` holds a code point below U+0020, in U+007F..U+009F, U+200B..U+200D or U+FEFF.
bool contains_unsafe_source_text(std::string_view text);

// `text` with unsafe characters removed and white space trimmed and collapsed to single spaces;
// none when nothing is left or when a whole word (a run of letters and numbers), lower-cased,
// is one of the blocked words: the text is refused, never censored.
std::optional<std::string> sanitize_preview_text(std::string_view text);

// The first `max_chars` Unicode scalar values of `text`; all of it when it is not longer.
std::string truncate_chars(std::string_view text, std::size_t max_chars);

}  // namespace vask::execution::web::retrieval
