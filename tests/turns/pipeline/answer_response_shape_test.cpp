#include "turns/pipeline/answer_response_shape.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vask::turns::pipeline {
namespace {

using answers::ResponseShapeKindV1;
using answers::ResponseShapeV1;

constexpr std::string_view kTwoBullets = "Two reasons:\n- short waves scatter\n- eyes see blue";

DeliverableReductionV1 shape_reduction(std::string code) {
  return {"$.responseShape", DeliverableFieldClassV1::structural,
          DeliverableReductionReasonV1::absent, std::move(code)};
}

DeliverableReductionReceiptV1 receipt(DeliveryTierV1 tier,
                                      std::vector<DeliverableReductionV1> reductions,
                                      std::optional<std::string> terminal_code = std::nullopt) {
  return DeliverableReductionReceiptV1::create("files.read", tier, std::move(reductions),
                                               std::nullopt, std::move(terminal_code))
      .value();
}

TEST(ResponseShapeMeasureTest, TheDeliveryReceiptFollowsWhetherTheShapeWasMet) {
  struct Case {
    std::string name;
    ResponseShapeV1 shape;
    std::optional<DeliverableReductionReceiptV1> existing;
    DeliveryTierV1 tier;
    std::vector<std::string> reason_codes;
    std::string capability_id;
  };
  const Case cases[] = {
      {"met bullets, new receipt", {ResponseShapeKindV1::bullet_count, 2}, std::nullopt,
       DeliveryTierV1::complete, {}, "turn.explanation"},
      {"missed word ceiling, new receipt", {ResponseShapeKindV1::word_ceiling, 3}, std::nullopt,
       DeliveryTierV1::reduced, {"response_shape_word_ceiling_unmet"}, "turn.explanation"},
      // Without sentence evidence a sentence count is never met.
      {"sentences without evidence", {ResponseShapeKindV1::sentence_count, 1}, std::nullopt,
       DeliveryTierV1::reduced, {"response_shape_sentence_count_unmet"}, "turn.explanation"},
      {"a missed shape reduces a complete receipt", {ResponseShapeKindV1::bullet_count, 3},
       receipt(DeliveryTierV1::complete, {}), DeliveryTierV1::reduced,
       {"response_shape_bullet_count_unmet"}, "files.read"},
      {"an equal reduction is not repeated", {ResponseShapeKindV1::bullet_count, 3},
       receipt(DeliveryTierV1::reduced, {shape_reduction("response_shape_bullet_count_unmet")}),
       DeliveryTierV1::reduced, {"response_shape_bullet_count_unmet"}, "files.read"},
      {"a terminal receipt keeps its tier", {ResponseShapeKindV1::bullet_count, 3},
       receipt(DeliveryTierV1::explained_stop, {}, "turn_cancelled"),
       DeliveryTierV1::explained_stop, {"response_shape_bullet_count_unmet"}, "files.read"},
  };
  for (const Case& c : cases) {
    auto measured = measure_response_shape(c.shape, kTwoBullets, std::nullopt, "turn.explanation",
                                           c.existing, "turn-1");
    ASSERT_TRUE(measured.has_value()) << c.name << ": " << measured.error().diagnostic;
    const DeliverableReductionReceiptV1& delivered = measured->delivery_receipt;
    EXPECT_EQ(delivered.delivery_tier, c.tier) << c.name;
    EXPECT_EQ(delivered.capability_id, c.capability_id) << c.name;
    std::vector<std::string> codes;
    for (const auto& reduction : delivered.reductions) codes.push_back(*reduction.reason_code);
    EXPECT_EQ(codes, c.reason_codes) << c.name;
    EXPECT_EQ(measured->evidence.at("satisfied"), c.reason_codes.empty()) << c.name;
  }
}

TEST(ResponseShapeMeasureTest, TheEvidenceObservesTheMeasuredText) {
  auto measured = measure_response_shape({ResponseShapeKindV1::word_ceiling, 3}, kTwoBullets,
                                         std::nullopt, "turn.explanation", std::nullopt, "turn-1");
  ASSERT_TRUE(measured.has_value());
  EXPECT_EQ(measured->evidence,
            foundation::Json({{"schemaVersion", 1},
                              {"requested", {{"kind", "word_ceiling"}, {"value", 3}}},
                              {"satisfied", false},
                              {"observedSentenceSegmentCount", 0},
                              {"observedBulletCount", 2},
                              {"observedWordCount", 10}}));
}

TEST(ResponseShapeMeasureTest, AReceiptThatCannotHoldTheReductionIsRefused) {
  // The receipt already reduces "$.responseShape" for another reason: the paths would repeat.
  auto measured = measure_response_shape(
      {ResponseShapeKindV1::bullet_count, 3}, kTwoBullets, std::nullopt, "turn.explanation",
      receipt(DeliveryTierV1::reduced, {shape_reduction("response_shape_word_ceiling_unmet")}),
      "turn-1");
  ASSERT_FALSE(measured.has_value());
  EXPECT_EQ(measured.error().code, "turn_delivery_receipt_invalid");
  EXPECT_EQ(measured.error().stage, "persistence");
}

}  // namespace
}  // namespace vask::turns::pipeline
