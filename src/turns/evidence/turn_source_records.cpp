#include "turns/evidence/turn_source_records.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"
#include "routing/facts/field_checks.hpp"
#include "turns/evidence/json_members.hpp"

namespace vask::turns::evidence {

namespace {

using foundation::Json;

std::optional<std::string> text_member(const Json& value, std::string_view key) {
  const Json& text = json_member(value, key);
  if (!text.is_string()) return std::nullopt;
  return text.get<std::string>();
}

// Any code point below U+0020, U+007F to U+009F, U+200B to U+200D or U+FEFF. Requires valid UTF-8.
bool has_unsafe_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = [&](std::size_t offset) {
      return i + offset < text.size() ? static_cast<unsigned char>(text[i + offset]) : 0;
    };
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return true;
    if (byte == 0xE2 && next(1) == 0x80 && next(2) >= 0x8B && next(2) <= 0x8D) return true;
    if (byte == 0xEF && next(1) == 0xBB && next(2) == 0xBF) return true;
  }
  return false;
}

bool is_safe_text(std::string_view text) {
  return foundation::is_valid_utf8(text) && !foundation::trim_white_space(text).empty() &&
         !has_unsafe_character(text);
}

// The elements of `list` that read as native receipts, in order.
std::vector<execution::receipts::NativeReceipt> read_receipts(const Json& list) {
  std::vector<execution::receipts::NativeReceipt> receipts;
  if (!list.is_array()) return receipts;
  for (const Json& value : list) {
    if (auto receipt = execution::receipts::read_receipt_value(value)) {
      receipts.push_back(std::move(*receipt));
    }
  }
  return receipts;
}

bool is_calendar_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

TurnSources::TurnSources(const Json& result)
    : turn_id(text_member(result, "turnId").value_or("")),
      prompt(text_member(json_member(result, "userMessage"), "content").value_or("")),
      receipts(read_receipts(json_member(result, "nativeReceipts"))),
      public_sources(read_views<PublicSourceView>(json_member(result, "publicSources"))),
      answer(text_member(json_member(result, "assistantMessage"), "content")) {
  const Json& content_model = json_member(result, "contentModelReceipt");
  if (content_model.is_object() && content_model.contains("receipt")) {
    content_model_receipt = content_model.at("receipt");
  }
}

bool has_source_integrity(const PublicSourceView& source) {
  const std::string& url = source.canonical_url;
  const std::string& origin = source.canonical_origin;
  return is_safe_text(source.title) && is_safe_text(source.text) &&
         routing::facts::validate_https_url(url).has_value() &&
         url.find('#') == std::string::npos && origin.starts_with("https://") &&
         url.starts_with(origin + "/") &&
         source.destination_binding == foundation::sha256_hex(url) &&
         source.text_digest == foundation::sha256_hex(source.text) &&
         source.retrieved_bytes == source.text.size() && source.retrieved_at_unix_ms != 0 &&
         (!source.source_timestamp || is_calendar_date(*source.source_timestamp));
}
}  // namespace vask::turns::evidence
