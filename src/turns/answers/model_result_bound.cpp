#include "turns/answers/model_result_bound.hpp"

#include <fmt/format.h>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::answers {

using foundation::Json;

Json bounded_model_result(const Json& value) {
  const std::string text = foundation::write_compact_json(value);
  if (text.size() <= kEvidenceByteBudget) return value;
  Json bounded = Json::object();
  bounded["truncatedForModel"] = true;
  bounded["resultBytes"] = text.size();
  bounded["resultSha256"] = foundation::sha256_hex(text);
  bounded["resultHead"] = std::string(foundation::cut_to_byte_limit(text, kEvidenceByteBudget));
  bounded["instructions"] = Json::array({std::string(kResultHeadInstruction)});
  return bounded;
}

std::string bounded_page_text(std::string_view text) {
  if (text.size() <= kEvidenceByteBudget) return std::string(text);
  const std::string_view head = foundation::cut_to_byte_limit(text, kEvidenceByteBudget);
  return fmt::format("{}\n[{} bytes omitted]", head, text.size() - head.size());
}

}  // namespace vask::turns::answers
