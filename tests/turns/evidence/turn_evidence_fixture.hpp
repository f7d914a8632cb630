// A completed chat turn whose stored evidence chain verifies: a runtime-status plan, one native
// receipt that passed its semantic postcondition and one that failed, a content model receipt,
// a trusted fact of the prompt, and an assistant message whose turn evidence repeats them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "data/store/trusted_fact_fixture.hpp"
#include "execution/postconditions/postcondition_fixture.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/digest.hpp"
#include "routing/decision_validation.hpp"
#include "routing/facts/trusted_fact_set.hpp"
#include "routing/routing_fixtures.hpp"
#include "routing/turn_plan.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/persisted_turn_evidence.hpp"

namespace vask::turns::evidence::testing {

// A schema 3 runtime-status receipt of `turn_id`; a success carries intact semantic evidence.
inline execution::receipts::NativeReceipt runtime_status_receipt(
    const std::string& turn_id, const std::string& decision_digest, std::string receipt_id,
    execution::receipts::NativeReceiptStatus status) {
  namespace fixture = execution::postconditions::test;
  execution::receipts::NativeReceipt receipt;
  receipt.receipt_id = std::move(receipt_id);
  receipt.turn_id = turn_id;
  receipt.execution_id = "exec-" + receipt.receipt_id;
  receipt.capability_id = fixture::kCapabilityId;
  receipt.native_executor_id = "system.runtime_status.native.v1";
  receipt.resource_resolver_id = "system.runtime_status.resolver.v1";
  receipt.effect_digest = foundation::sha256_hex("effect");
  receipt.decision_digest = decision_digest;
  receipt.retry_state = "first_execution";
  receipt.router_model_id = "router";
  receipt.status = status;
  if (status == execution::receipts::NativeReceiptStatus::success) {
    receipt.expectation_digest = fixture::kExpectationDigest;
    receipt.evidence_digest = fixture::kPassedEvidenceDigest;
    receipt.postcondition_evidence = fixture::evidence_of(true).value().to_json_value();
  } else {
    receipt.failure_code = "native_execution_failed";
  }
  return receipt;
}

inline routing::TurnPlan runtime_status_plan(const std::string& turn_id) {
  routing::TurnPlan plan;
  plan.turn_id = turn_id;
  plan.provider_availability = {{"b", true}, {"a", false}};
  plan.output_kind = routing::TurnOutputKind::native_effect;
  plan.output_schema_id = "vask.native_effect.v1";
  plan.required_capability_ids = {"system.runtime_status"};
  plan.execution_bindings = {
      {"system.runtime_status", routing::ExecutionLocus::trusted_local_broker,
       "system.runtime_status.native.v1", "system.runtime_status.resolver.v1"}};
  plan.evidence_requirements = {routing::PlanEvidenceRequirement::content_model_receipt,
                                routing::PlanEvidenceRequirement::native_receipt};
  return plan;
}

inline data::ChatMessageRecord turn_message(const std::string& session_id,
                                            const std::string& turn_id, data::MessageRole role,
                                            std::string content) {
  data::ChatMessageRecord message;
  message.message_id = "message_" + turn_id;
  message.session_id = session_id;
  message.turn_id = turn_id;
  message.role = role;
  message.content_digest = foundation::sha256_hex(content);
  message.content = std::move(content);
  message.created_at_ms = 1700000000000;
  return message;
}

// The result of `turn_id` in `session_id` whose chain verifies (receipt count 3), with the fact
// set of the prompt kTurnPrompt (trusted_fact_fixture.hpp).
inline turns::ChatTurnResult verified_turn_result(const std::string& session_id,
                                                  const std::string& turn_id) {
  turns::CompletedTurnEvidenceParts parts;
  parts.decision = routing::testing::valid_decision(std::string(data::store::testing::kTurnPrompt));
  parts.decision.turn_id = turn_id;
  const std::string decision_digest = routing::turn_decision_digest(parts.decision).value();
  parts.turn_plan = runtime_status_plan(turn_id);
  parts.turn_plan_digest = parts.turn_plan.digest().value();
  parts.trusted_fact_set = data::store::testing::prompt_fact_set(session_id, turn_id);
  parts.trusted_fact_set_digest = parts.trusted_fact_set.digest().value();
  parts.routing_receipt.receipt_id = "route-0123456789abcdef01234567";
  parts.routing_receipt.turn_id = turn_id;
  parts.routing_receipt.decision_digest = decision_digest;
  parts.content_model_receipt = turns::ContentModelReceipt{
      turns::ContentModelKind::local, std::nullopt, "local-a", foundation::Json::object()};
  parts.native_receipts = {
      runtime_status_receipt(turn_id, decision_digest, "receipt-ok",
                             execution::receipts::NativeReceiptStatus::success),
      runtime_status_receipt(turn_id, decision_digest, "receipt-failed",
                             execution::receipts::NativeReceiptStatus::failed)};
  const turns::PersistedTurnEvidence evidence =
      turns::completed_with_trusted_facts(std::move(parts));

  turns::ChatTurnResult result;
  result.turn_id = turn_id;
  result.user_message = turn_message(session_id, turn_id, data::MessageRole::user,
                                     std::string(data::store::testing::kTurnPrompt));
  result.assistant_message =
      turn_message(session_id, turn_id, data::MessageRole::assistant, "It is running.");
  result.assistant_message->message_id += "_answer";
  result.assistant_message->metadata = {{"turnEvidence", turns::to_json_value(evidence)}};
  result.decision = evidence.decision;
  result.turn_plan = evidence.turn_plan;
  result.turn_plan_digest = evidence.turn_plan_digest;
  result.trusted_fact_set = evidence.trusted_fact_set;
  result.trusted_fact_set_digest = evidence.trusted_fact_set_digest;
  result.routing_receipt = evidence.routing_receipt;
  result.content_model_receipt = evidence.content_model_receipt;
  result.native_receipts = evidence.native_receipts;
  result.explicit_tag_binding = evidence.explicit_tag_binding;
  return result;
}

}  // namespace vask::turns::evidence::testing
