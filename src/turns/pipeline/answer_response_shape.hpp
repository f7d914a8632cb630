// The answer measured against the length the user asked for: the delivery receipt records a miss
// as a reduction, and the observation becomes evidence of the content-model receipt.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/delivery_contract.hpp"

namespace vask::turns::pipeline {

struct MeasuredResponseShape {
  DeliverableReductionReceiptV1 delivery_receipt;
  foundation::Json evidence;  // the "responseShape" evidence object
};

// A turn without a delivery receipt gets one for `capability_id`: complete when the shape is met,
// else reduced with the shape's reduction. An existing receipt gains the reduction unless it holds
// an equal one, and its tier follows its reductions unless it carries a terminal code or an
// integrity-floor breach. Errors: "turn_delivery_receipt_invalid" at "persistence" with the
// receipt's refusal.
std::expected<MeasuredResponseShape, ChatTurnError> measure_response_shape(
    const answers::ResponseShapeV1& shape, std::string_view measured_text,
    const std::optional<std::vector<std::string>>& sentence_segments,
    std::string_view capability_id, std::optional<DeliverableReductionReceiptV1> delivery_receipt,
    std::string_view turn_id);

}  // namespace vask::turns::pipeline
