#include "foundation/quoted_excerpt.hpp"

#include <fmt/format.h>

#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::foundation {
namespace {

// `text` escaped as inside a JSON string, U+007F..U+009F as well, so no control character is left.
std::string escaped_text(std::string_view text) {
  const std::string json = write_compact_json(Json(std::string(text)));
  const std::string_view inner(json.data() + 1, json.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const auto byte = static_cast<unsigned char>(inner[i]);
    const auto next = i + 1 < inner.size() ? static_cast<unsigned char>(inner[i + 1]) : 0;
    if (byte == 0x7f) {
      out += "\\u007f";
    } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
      out += fmt::format("\\u{:04x}", next);
      ++i;
    } else {
      out += inner[i];
    }
  }
  return out;
}

}  // namespace

std::string quoted_excerpt(std::string_view text, std::string_view quote) {
  const std::string_view kept = cut_to_byte_limit(text, kExcerptBytes);
  std::string out = fmt::format("{0}{1}{0}", quote, escaped_text(kept));
  if (kept.size() < text.size()) out += fmt::format("... ({} bytes)", text.size());
  return out;
}

}  // namespace vask::foundation
