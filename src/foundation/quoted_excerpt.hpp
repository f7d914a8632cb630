// Text from untrusted input quoted in a message that reaches logs or users: escaped so that no
// control character is left, and cut so that a long text cannot flood the message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vask::foundation {

// Input quoted by quoted_excerpt keeps at most this many bytes.
inline constexpr std::size_t kExcerptBytes = 48;

// `text` escaped as inside a JSON string (U+007F..U+009F as well) between two `quote`s; a text
// longer than kExcerptBytes keeps only its first bytes, never cutting a UTF-8 sequence, and
// "... (<length> bytes)" follows the closing quote: "`abc`", "'<48 bytes>'... (60 bytes)".
// Throws std::bad_alloc when memory runs out.
std::string quoted_excerpt(std::string_view text, std::string_view quote);

}  // namespace vask::foundation
