#include "turns/evidence/turn_source_records.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "turns/evidence/json_members.hpp"

namespace vask::turns::evidence {

namespace {

using foundation::Json;

std::optional<std::string> text_member(const Json& value, std::string_view key) {
  const Json& text = json_member(value, key);
  if (!text.is_string()) return std::nullopt;
  return text.get<std::string>();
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

}  // namespace

TurnSources::TurnSources(const Json& result)
    : turn_id(text_member(result, "turnId").value_or("")),
      prompt(text_member(json_member(result, "userMessage"), "content").value_or("")),
      receipts(read_receipts(json_member(result, "nativeReceipts"))),
      public_sources(read_views<PublicSourceEvidence>(json_member(result, "publicSources"))),
      answer(text_member(json_member(result, "assistantMessage"), "content")) {
  const Json& content_model = json_member(result, "contentModelReceipt");
  if (content_model.is_object() && content_model.contains("receipt")) {
    content_model_receipt = content_model.at("receipt");
  }
}

}  // namespace vask::turns::evidence
