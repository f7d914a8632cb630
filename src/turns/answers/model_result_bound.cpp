#include "turns/answers/model_result_bound.hpp"

#include <fmt/format.h>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;

// Bytes the JSON writer spends on `byte` inside a string.
std::size_t escaped_byte_size(unsigned char byte) {
  if (byte == '"' || byte == '\\') return 2;
  if (byte == '\b' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r') return 2;
  return byte < 0x20 ? 6 : 1;
}

// The longest head of `text`, cut back to a character boundary, whose string escapes take at
// most `budget` bytes.
std::string_view head_escaping_within(std::string_view text, std::size_t budget) {
  std::size_t used = 0;
  std::size_t kept = 0;
  while (kept < text.size()) {
    const std::size_t cost = escaped_byte_size(static_cast<unsigned char>(text[kept]));
    if (used + cost > budget) break;
    used += cost;
    ++kept;
  }
  return foundation::cut_to_byte_limit(text, kept);
}

}  // namespace

Json bounded_model_result(const Json& value) {
  const std::string text = foundation::write_compact_json(value);
  if (text.size() <= kEvidenceByteBudget) return value;
  Json bounded = Json::object();
  bounded["truncatedForModel"] = true;
  bounded["resultBytes"] = text.size();
  bounded["resultSha256"] = foundation::sha256_hex(text);
  bounded["resultHead"] = "";
  bounded["instructions"] = Json::array({std::string(kResultHeadInstruction)});
  // The head is sent escaped inside this object, so its escapes are what must fit.
  const std::size_t frame = foundation::write_compact_json(bounded).size();
  bounded["resultHead"] = std::string(head_escaping_within(text, kEvidenceByteBudget - frame));
  return bounded;
}

std::string bounded_page_text(std::string_view text) {
  const std::string_view head = head_escaping_within(text, kEvidenceByteBudget);
  if (head.size() == text.size()) return std::string(text);
  return fmt::format("{}\n[{} bytes omitted]", head, text.size() - head.size());
}

}  // namespace vask::turns::answers
