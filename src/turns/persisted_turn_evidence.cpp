#include "turns/persisted_turn_evidence.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "foundation/json_semantics.hpp"
#include "turns/foreign_records.hpp"

namespace vask::turns {
namespace {

using foundation::Json;

constexpr std::string_view kPlanIncomplete = "the accepted turn plan evidence is incomplete";
constexpr std::string_view kFactsIncomplete = "the trusted fact evidence is incomplete";
constexpr std::string_view kNoVerifiedEffect =
    "the persisted delivery receipt has no matching verified native effect";
constexpr std::string_view kNoExplanation =
    "the persisted reduced delivery has no content-model explanation";

ContractCheck refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

// The member `key` of `object`; null when absent, when its value is null, or when `object` is no
// object.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

bool same_member(const Json& a, const Json& b, std::string_view key) {
  const Json* left = member(a, key);
  const Json* right = member(b, key);
  if (left == nullptr || right == nullptr) return left == right;
  return foundation::json_equal(*left, *right);
}

// Two explicit tag bindings agree when both are absent, or when their schema version, tags,
// registry digest and mod tag are equal; the source is not compared.
bool bindings_agree(const Json* a, const Json* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::ranges::all_of(std::to_array<std::string_view>(
                                 {"schemaVersion", "tags", "registryDigest", "modTag"}),
                             [&](std::string_view key) { return same_member(*a, *b, key); });
}

bool string_equals(const Json* value, const Json* expected) {
  return value != nullptr && expected != nullptr && value->is_string() && *value == *expected;
}

// Every native receipt names a capability of the plan and the executor and resolver bound there.
ContractCheck receipts_match_bindings(const std::vector<Json>& receipts, const Json& bindings) {
  for (const Json& receipt : receipts) {
    const Json* capability = member(receipt, "capabilityId");
    auto binding = std::ranges::find_if(bindings, [&](const Json& candidate) {
      return string_equals(member(candidate, "capabilityId"), capability);
    });
    if (binding == bindings.end()) {
      return refuse("a persisted native receipt is absent from the accepted turn plan");
    }
    if (!string_equals(member(receipt, "nativeExecutorId"), member(*binding, "nativeExecutorId")) ||
        !string_equals(member(receipt, "resourceResolverId"),
                       member(*binding, "resourceResolverId"))) {
      return refuse("a persisted native receipt conflicts with its accepted execution locus");
    }
  }
  return {};
}

bool has_successful_receipt(const std::vector<Json>& receipts, std::string_view capability_id) {
  return std::ranges::any_of(receipts, [&](const Json& receipt) {
    const Json* capability = member(receipt, "capabilityId");
    const Json* status = member(receipt, "status");
    return capability != nullptr && *capability == capability_id && status != nullptr &&
           *status == "success";
  });
}

foundation::Status check_carried_records(const PersistedTurnEvidence& evidence) {
  for (foundation::Status check :
       {require_record_shape(evidence.decision, "TurnDecision"),
        require_record_shape(evidence.turn_plan, "TurnPlan"),
        require_record_shape(evidence.trusted_fact_set, "TrustedFactSet"),
        require_record_shape(evidence.routing_receipt, "RouterReceipt"),
        require_record_shapes(evidence.native_receipts, "NativeReceipt"),
        require_record_shapes(evidence.public_sources, "PublicSourceEvidence"),
        require_record_shape(evidence.explicit_tag_binding, "ExplicitTagBindingV1")}) {
    if (!check) return check;
  }
  return {};
}

}  // namespace

PersistedTurnEvidence completed_with_trusted_facts(CompletedTurnEvidenceParts parts) {
  PersistedTurnEvidence evidence;
  evidence.schema_version = kTurnRecordSchemaVersion;
  evidence.status = ChatTurnStatus::completed;
  if (const Json* binding = member(parts.turn_plan, "explicitTagBinding")) {
    evidence.explicit_tag_binding = *binding;
  }
  evidence.decision = std::move(parts.decision);
  evidence.turn_plan = std::move(parts.turn_plan);
  evidence.turn_plan_digest = std::move(parts.turn_plan_digest);
  evidence.trusted_fact_set = std::move(parts.trusted_fact_set);
  evidence.trusted_fact_set_digest = std::move(parts.trusted_fact_set_digest);
  evidence.routing_receipt = std::move(parts.routing_receipt);
  evidence.content_model_receipt = std::move(parts.content_model_receipt);
  evidence.native_receipts = std::move(parts.native_receipts);
  evidence.public_sources = std::move(parts.public_sources);
  evidence.visible_browser_session = std::move(parts.visible_browser_session);
  evidence.navigation_target = std::move(parts.navigation_target);
  evidence.structural_reductions = std::move(parts.structural_reductions);
  evidence.delivery_receipt = std::move(parts.delivery_receipt);
  return evidence;
}

Json to_json_value(const PersistedTurnEvidence& evidence) {
  return foundation::write_json_value(evidence);
}

foundation::Result<PersistedTurnEvidence> read_persisted_turn_evidence(const Json& json) {
  auto evidence = foundation::read_json_value<PersistedTurnEvidence>(json);
  if (!evidence) return evidence;
  foundation::Status carried = check_carried_records(*evidence);
  if (!carried) return std::unexpected(std::move(carried.error()));
  return evidence;
}

ContractCheck validate_turn_plan_evidence(const PersistedTurnEvidence& evidence,
                                          const TurnPlanRules& rules) {
  if (!evidence.turn_plan) {
    if (!evidence.turn_plan_digest && evidence.schema_version < kTurnRecordSchemaVersion) return {};
    return refuse(kPlanIncomplete);
  }
  if (!evidence.turn_plan_digest) return refuse(kPlanIncomplete);
  const Json& plan = *evidence.turn_plan;
  const Json* record_binding =
      evidence.explicit_tag_binding ? &*evidence.explicit_tag_binding : nullptr;
  if (!bindings_agree(record_binding, member(plan, "explicitTagBinding"))) {
    return refuse("the persisted explicit tag binding conflicts with the accepted turn plan");
  }
  ContractCheck belongs = rules.validate_against_decision(plan, evidence.decision);
  if (!belongs) return belongs;
  auto digest = rules.digest(plan);
  if (!digest) return std::unexpected(std::move(digest.error()));
  if (*digest != *evidence.turn_plan_digest) {
    return refuse("the turn plan digest does not match the accepted plan");
  }
  const Json* bindings = member(plan, "executionBindings");
  if (bindings == nullptr || !bindings->is_array() || bindings->empty()) return {};
  return receipts_match_bindings(evidence.native_receipts, *bindings);
}

ContractCheck validate_trusted_fact_evidence(const PersistedTurnEvidence& evidence,
                                             const TrustedFactRules& rules) {
  if (!evidence.trusted_fact_set) {
    const bool may_lack = evidence.status == ChatTurnStatus::clarification_required ||
                          evidence.schema_version < kTurnRecordSchemaVersion;
    if (!evidence.trusted_fact_set_digest && may_lack) return {};
    return refuse(kFactsIncomplete);
  }
  if (!evidence.trusted_fact_set_digest) return refuse(kFactsIncomplete);
  const Json& fact_set = *evidence.trusted_fact_set;
  ContractCheck valid = rules.validate(fact_set);
  if (!valid) return valid;
  auto digest = rules.digest(fact_set);
  if (!digest) return std::unexpected(std::move(digest.error()));
  const Json* origin = member(fact_set, "originTurnId");
  const Json* decision_turn = member(evidence.decision, "turnId");
  if (*digest != *evidence.trusted_fact_set_digest || !string_equals(origin, decision_turn)) {
    return refuse("the trusted fact set digest or origin turn does not match");
  }
  return {};
}

ContractCheck validate_delivery_receipt_evidence(const PersistedTurnEvidence& evidence) {
  if (!evidence.delivery_receipt) return {};
  const DeliverableReductionReceiptV1& receipt = *evidence.delivery_receipt;
  ContractCheck valid = receipt.validate();
  if (!valid) return valid;
  switch (receipt.delivery_tier) {
    case DeliveryTierV1::complete:
      if (!has_successful_receipt(evidence.native_receipts, receipt.capability_id)) {
        return refuse(kNoVerifiedEffect);
      }
      return {};
    case DeliveryTierV1::reduced:
      if (!has_successful_receipt(evidence.native_receipts, receipt.capability_id)) {
        return refuse(kNoVerifiedEffect);
      }
      if (!evidence.content_model_receipt) return refuse(kNoExplanation);
      return {};
    case DeliveryTierV1::salvaged:
    case DeliveryTierV1::explained_stop:
      if (!evidence.content_model_receipt) return refuse(kNoExplanation);
      return {};
    case DeliveryTierV1::static_fallback:
      return {};
  }
  return {};
}

ChatTurnResult clarification_result(data::ChatMessageRecord user_message, Json decision,
                                    Json routing_receipt) {
  ChatTurnResult result;
  result.schema_version = kTurnRecordSchemaVersion;
  result.status = ChatTurnStatus::clarification_required;
  result.turn_id = user_message.turn_id.value_or("");
  if (const Json* binding = member(user_message.metadata, "explicitTagBinding");
      binding != nullptr && require_record_shape(*binding, "ExplicitTagBindingV1")) {
    result.explicit_tag_binding = *binding;
  }
  result.user_message = std::move(user_message);
  result.decision = std::move(decision);
  result.routing_receipt = std::move(routing_receipt);
  result.replayed = false;
  return result;
}

}  // namespace vask::turns
