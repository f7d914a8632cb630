#include "turns/pipeline/answer_response_shape.hpp"

#include <algorithm>
#include <utility>

namespace vask::turns::pipeline {

std::expected<MeasuredResponseShape, ChatTurnError> measure_response_shape(
    const answers::ResponseShapeV1& shape, std::string_view measured_text,
    const std::optional<std::vector<std::string>>& sentence_segments,
    std::string_view capability_id, std::optional<DeliverableReductionReceiptV1> delivery_receipt,
    std::string_view turn_id) {
  std::optional<DeliverableReductionV1> reduction =
      answers::response_shape_reduction(measured_text, shape, sentence_segments);
  std::expected<DeliverableReductionReceiptV1, std::string> rebuilt;
  if (delivery_receipt) {
    DeliverableReductionReceiptV1& receipt = *delivery_receipt;
    if (reduction && std::ranges::find(receipt.reductions, *reduction) == receipt.reductions.end()) {
      receipt.reductions.push_back(std::move(*reduction));
    }
    if (!receipt.terminal_code && !receipt.integrity_floor_breach) {
      receipt.delivery_tier =
          receipt.reductions.empty() ? DeliveryTierV1::complete : DeliveryTierV1::reduced;
    }
    rebuilt = DeliverableReductionReceiptV1::create(
        receipt.capability_id, receipt.delivery_tier, std::move(receipt.reductions),
        std::move(receipt.integrity_floor_breach), std::move(receipt.terminal_code));
  } else {
    const DeliveryTierV1 tier = reduction ? DeliveryTierV1::reduced : DeliveryTierV1::complete;
    std::vector<DeliverableReductionV1> reductions;
    if (reduction) reductions.push_back(std::move(*reduction));
    rebuilt = DeliverableReductionReceiptV1::create(capability_id, tier, std::move(reductions),
                                                    std::nullopt, std::nullopt);
  }
  if (!rebuilt) {
    return std::unexpected(ChatTurnError::make("turn_delivery_receipt_invalid", "persistence",
                                               turn_id, rebuilt.error()));
  }
  return MeasuredResponseShape{
      std::move(*rebuilt),
      answers::response_shape_observation(measured_text, shape, sentence_segments)};
}

}  // namespace vask::turns::pipeline
