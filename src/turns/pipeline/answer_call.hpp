// What a content-model answer of a turn reads, and what it hands to the commit: the answer text,
// its follow-up suggestions and the receipt of the model that wrote it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/chat_records.hpp"
#include "data/store/data_store.hpp"
#include "foundation/json.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/pipeline/turn_planning.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "turns/submit_request.hpp"
#include "turns/turn_evidence.hpp"

namespace vask::turns::pipeline {

struct AnswerCall {
  runtime::TurnRuntime& runtime;
  const data::store::DataStore& store;
  const SubmitChatTurnRequest& request;
  const TurnContext& context;
  const PlannedTurn& planned;
  std::string_view contract;  // the answer contract as compact JSON text
  std::span<const data::ChatMessageRecord> history;
  const foundation::Json& execution_receipts;  // chained before the completion's own receipt
  const ActiveTurnControl& control;
};

struct SynthesizedAnswer {
  std::string text;
  std::vector<std::string> follow_up_suggestions;
  ContentModelReceipt receipt;
};

}  // namespace vask::turns::pipeline
