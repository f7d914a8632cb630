#include "turns/chat_turn_error.hpp"

#include <string>

#include <gtest/gtest.h>

#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "turns/turn_failure.hpp"

namespace vask::turns {
namespace {

using Category = TurnFailureCategoryV1;

std::string text_of(const ChatTurnError& error) {
  return foundation::write_compact_json(to_json_value(error));
}

TEST(TurnFailureTest, CodeWinsThenStageThenFallback) {
  struct Case {
    const char* code;
    const char* stage;
    Category expected;
  };
  const Case cases[] = {
      {"turn_air_gap_blocked", "tool_proposal", Category::privacy_policy_denied},
      {"turn_tool_contract_invalid", "tool_proposal", Category::model_arguments_invalid},
      {"Postcondition_failed", "execution", Category::native_execution_failed_before_effect},
      {"turn_cloud_provider_unavailable", "routing", Category::native_execution_failed_before_effect},
      {"something", "somewhere", Category::native_execution_failed_before_effect},
      {"", "", Category::native_execution_failed_before_effect},
      {"local_model_changed", "persistence", Category::content_model_unavailable},
      {"unknown_prior_outcome_requires_user_review", "", Category::reconciliation_required},
      {"local_completion_context_unavailable", "", Category::capacity_unavailable},
      {"turn_x", "local_model_capacity", Category::capacity_unavailable},
      {"turn_x", "cloud_model", Category::provider_unavailable},
      {"turn_x", "capability_configuration", Category::capability_configuration_invalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_turn_failure(c.code, c.stage), c.expected) << c.code << " @ " << c.stage;
  }
}

TEST(TurnFailureTest, CategoryDecidesKeyAndFlags) {
  struct Case {
    Category category;
    const char* key;
    bool retry_safe;
    bool user_action;
  };
  const Case cases[] = {
      {Category::capability_not_available, "chat.errors.capabilityUnavailable", true, false},
      {Category::permission_not_granted, "chat.errors.capabilityPermission", true, true},
      {Category::provider_unavailable, "chat.errors.capabilityProvider", true, true},
      {Category::model_repair_exhausted, "chat.errors.prompt", true, false},
      {Category::native_outcome_unknown, "chat.errors.execution", false, false},
      {Category::reconciliation_required, "chat.errors.execution", false, true},
      {Category::postcondition_failed, "chat.errors.execution", false, false},
      {Category::privacy_policy_denied, "chat.errors.capabilityPolicy", false, true},
      {Category::capacity_unavailable, "chat.errors.local", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_localization_key(c.category), c.key) << foundation::enum_text(c.category);
    EXPECT_EQ(failure_retry_safe(c.category), c.retry_safe) << foundation::enum_text(c.category);
    EXPECT_EQ(failure_user_action_required(c.category), c.user_action)
        << foundation::enum_text(c.category);
  }
}

// Expected digests from sha256sum over the four parts joined by line feeds.
TEST(TurnFailureTest, CorrelationIdIsTheTruncatedDigestOfItsFourParts) {
  EXPECT_EQ(failure_correlation_id("turn_evidence_missing", "persistence", "turn_1",
                                   "the evidence is missing"),
            "turn_failure_6cf4fe6c48bf0998fcaa23f5");
  EXPECT_EQ(failure_correlation_id("turn_evidence_missing", "persistence", std::nullopt,
                                   "the evidence is missing"),
            "turn_failure_03d1959d96ea5cc36a9951f1");
  EXPECT_EQ(failure_correlation_id("turn_evidence_missing", "persistence", "",
                                   "the evidence is missing"),
            "turn_failure_03d1959d96ea5cc36a9951f1");
  EXPECT_NE(failure_correlation_id("turn_evidence_missing", "persistence", "turn_1",
                                   "the evidence is missing."),
            "turn_failure_6cf4fe6c48bf0998fcaa23f5");
}

TEST(ChatTurnErrorTest, FreshErrorJsonGolden) {
  const ChatTurnError with_turn = ChatTurnError::make(
      "turn_evidence_missing", "persistence", "turn_1", "the evidence is missing");
  EXPECT_EQ(text_of(with_turn),
            R"({"code":"turn_evidence_missing","stage":"persistence",)"
            R"("category":"native_execution_failed_before_effect","retrySafe":true,)"
            R"("userActionRequired":false,"titleKey":"chat.errors.execution",)"
            R"("remediationKey":"chat.errors.execution",)"
            R"("correlationId":"turn_failure_6cf4fe6c48bf0998fcaa23f5","turnId":"turn_1",)"
            R"("diagnostic":"the evidence is missing"})");

  const ChatTurnError without_turn = ChatTurnError::make(
      "turn_already_active", "queue", std::nullopt, "turn_already_active");
  EXPECT_EQ(text_of(without_turn),
            R"({"code":"turn_already_active","stage":"queue",)"
            R"("category":"native_execution_failed_before_effect","retrySafe":true,)"
            R"("userActionRequired":false,"titleKey":"chat.errors.execution",)"
            R"("remediationKey":"chat.errors.execution",)"
            R"("correlationId":"turn_failure_3f1b366d0d844af839ac2e5e",)"
            R"("diagnostic":"turn_already_active"})");
}

CompletedEffectV1 effect(const char* receipt_id, const char* effect_digest = "e1") {
  return {receipt_id, "notes.create", "capability.notes.create", effect_digest, "v1",
          std::nullopt, std::nullopt, std::nullopt};
}

TEST(ChatTurnErrorTest, CompletedEffectsMergeByReceiptIdAndClearRetrySafety) {
  ChatTurnError error = ChatTurnError::make("turn_x", "synthesis", "turn_1", "failed");
  ASSERT_TRUE(error.retry_safe);

  error = std::move(error).with_completed_effects(CompletedEffectSetV1{});
  EXPECT_TRUE(error.retry_safe);
  EXPECT_FALSE(to_json_value(error).contains("completedEffects"));

  const CompletedEffectSetV1 twice{1, {effect("r1"), effect("r1", "other")}};
  error = std::move(error).with_completed_effects(twice);
  ASSERT_TRUE(error.completed_effects);
  EXPECT_EQ(error.completed_effects->effects, std::vector{effect("r1")});
  EXPECT_FALSE(error.retry_safe);

  error = std::move(error).with_completed_effects(CompletedEffectSetV1{0, {effect("r2")}});
  EXPECT_EQ(error.completed_effects->effects, (std::vector{effect("r1"), effect("r2")}));
  EXPECT_EQ(error.completed_effects->schema_version, 1);

  ChatTurnError newer = ChatTurnError::make("turn_x", "synthesis", "turn_1", "failed");
  newer = std::move(newer).with_completed_effects(CompletedEffectSetV1{2, {effect("r1")}});
  newer = std::move(newer).with_completed_effects(CompletedEffectSetV1{1, {effect("r9")}});
  EXPECT_EQ(newer.completed_effects->schema_version, 2);
}

TEST(ChatTurnErrorTest, ReductionsMergeByDigestAndKindAndReceiptIsReplaced) {
  const std::string digest(64, 'a');
  auto reduction = [&](StructuralReductionKindV1 kind, const char* path) {
    return StructuralReductionV1{1, "cap.x", kind, {path}, 1, false, digest};
  };
  ChatTurnError error = ChatTurnError::make("turn_x", "synthesis", std::nullopt, "failed");
  error = std::move(error).with_structural_reductions(
      {reduction(StructuralReductionKindV1::omitted, "$.a"),
       reduction(StructuralReductionKindV1::repositioned, "$.b"),
       reduction(StructuralReductionKindV1::omitted, "$.c")});
  ASSERT_EQ(error.structural_reductions.size(), 2u);
  EXPECT_EQ(error.structural_reductions[1].affected_schema_paths[0], "$.b");

  auto first = DeliverableReductionReceiptV1::create("turn.explanation", DeliveryTierV1::static_fallback,
                                                     {}, std::nullopt, std::nullopt);
  auto second = DeliverableReductionReceiptV1::create("turn.explanation",
                                                      DeliveryTierV1::explained_stop, {},
                                                      std::nullopt, "turn_x");
  ASSERT_TRUE(first && second);
  error = std::move(error).with_delivery_receipt(*first).with_delivery_receipt(*second);
  EXPECT_EQ(error.delivery_receipt, *second);
  const foundation::Json json = to_json_value(error);
  EXPECT_EQ(json.at("deliveryReceipt").at("deliveryTier"), "explained_stop");
  EXPECT_EQ(json.at("structuralReductions").size(), 2u);
}

}  // namespace
}  // namespace vask::turns
