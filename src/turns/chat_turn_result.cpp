#include "turns/chat_turn_result.hpp"

#include <utility>

#include "foundation/json_writer.hpp"
#include "turns/internal/foreign_records.hpp"
#include "turns/internal/record_text.hpp"

namespace vask::turns {

foundation::Json to_json_value(const ChatTurnResult& result) {
  return foundation::write_json_value(result);
}

std::string to_json_text(const ChatTurnResult& result) {
  return foundation::write_compact_json(to_json_value(result));
}

foundation::Result<ChatTurnResult> read_chat_turn_result(const foundation::Json& json) {
  auto result = foundation::read_json_value<ChatTurnResult>(json);
  if (!result) return result;
  foundation::Status carried = check_carried_records(*result);
  if (!carried) return std::unexpected(std::move(carried.error()));
  return result;
}

foundation::Result<ChatTurnResult> read_chat_turn_result_text(std::string_view text) {
  return read_record_text(text, read_chat_turn_result);
}

foundation::Result<ContentModelReceipt> read_content_model_receipt_text(std::string_view text) {
  return read_record_text(text, foundation::read_json_value<ContentModelReceipt>);
}

foundation::Result<StructuralReductionV1> read_structural_reduction_text(std::string_view text) {
  return read_record_text(text, foundation::read_json_value<StructuralReductionV1>);
}

}  // namespace vask::turns
