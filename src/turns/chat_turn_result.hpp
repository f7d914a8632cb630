// The record a chat turn produces when it does not fail: the answer of the submit command, the
// result member of the queued-turn event and the stored copy of every committed turn. It is the
// turn's evidence (turn_evidence.hpp) with the turn's id, its messages and the replay flag.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/chat_records.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "turns/structural_reduction.hpp"
#include "turns/turn_evidence.hpp"

namespace vask::turns {

struct ChatTurnResult : TurnEvidence {
  std::string turn_id;
  data::ChatMessageRecord user_message;
  std::optional<data::ChatMessageRecord> assistant_message;  // absent for a clarification
  bool replayed = false;  // returned for an already committed turn id

  friend bool operator==(const ChatTurnResult&, const ChatTurnResult&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ChatTurnResult;
    return open_record("ChatTurnResult",
                       TurnEvidence::json_status_fields(),
                       required(&T::turn_id, "turnId"),
                       required(&T::user_message, "userMessage"),
                       optional(&T::assistant_message, "assistantMessage"),
                       TurnEvidence::json_evidence_fields(),
                       required(&T::replayed, "replayed"));
  }
};

// The result as a JSON object: every member in declared order, absent optionals as null, except
// that structuralReductions is left out when empty and deliveryReceipt when absent.
foundation::Json to_json_value(const ChatTurnResult& result);

// The compact JSON text of to_json_value.
std::string to_json_text(const ChatTurnResult& result);

// Reads a result from its object form (undeclared keys ignored) or its 20-element array form.
// A present turn plan must read as a TurnPlan, each native receipt as a NativeReceipt; public
// sources must have a record's shape.
foundation::Result<ChatTurnResult> read_chat_turn_result(const foundation::Json& json);

// As read_chat_turn_result, from JSON text (see record_text.hpp for positions).
foundation::Result<ChatTurnResult> read_chat_turn_result_text(std::string_view text);

// Readers of the nested records from JSON text.
foundation::Result<ContentModelReceipt> read_content_model_receipt_text(std::string_view text);
foundation::Result<StructuralReductionV1> read_structural_reduction_text(std::string_view text);

}  // namespace vask::turns
