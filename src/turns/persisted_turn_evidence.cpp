#include "turns/persisted_turn_evidence.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "turns/internal/foreign_records.hpp"

namespace vask::turns {
namespace {

using execution::receipts::NativeReceipt;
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

// Two explicit tag bindings agree when both are absent, or when their schema version, tags,
// registry digest and mod tag are equal; the source is not compared.
bool bindings_agree(const std::optional<explicit_tags::ExplicitTagBindingV1>& a,
                    const std::optional<explicit_tags::ExplicitTagBindingV1>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->schema_version == b->schema_version && a->tags == b->tags &&
         a->registry_digest == b->registry_digest && a->mod_tag == b->mod_tag;
}

// Every native receipt names a capability of the plan and the executor and resolver bound there.
ContractCheck receipts_match_bindings(const std::vector<NativeReceipt>& receipts,
                                      const std::vector<routing::CapabilityExecutionBinding>& bindings) {
  for (const NativeReceipt& receipt : receipts) {
    auto binding = std::ranges::find(bindings, receipt.capability_id,
                                     &routing::CapabilityExecutionBinding::capability_id);
    if (binding == bindings.end()) {
      return refuse("a persisted native receipt is absent from the accepted turn plan");
    }
    if (receipt.native_executor_id != binding->native_executor_id ||
        receipt.resource_resolver_id != binding->resource_resolver_id) {
      return refuse("a persisted native receipt conflicts with its accepted execution locus");
    }
  }
  return {};
}

bool has_successful_receipt(const std::vector<NativeReceipt>& receipts,
                            std::string_view capability_id) {
  return std::ranges::any_of(receipts, [&](const NativeReceipt& receipt) {
    return receipt.capability_id == capability_id &&
           receipt.status == execution::receipts::NativeReceiptStatus::success;
  });
}

}  // namespace

PersistedTurnEvidence completed_with_trusted_facts(CompletedTurnEvidenceParts parts) {
  PersistedTurnEvidence evidence;
  evidence.schema_version = kTurnRecordSchemaVersion;
  evidence.status = ChatTurnStatus::completed;
  evidence.explicit_tag_binding = parts.turn_plan.explicit_tag_binding;
  evidence.decision = std::move(parts.decision);
  evidence.turn_plan = routing::turn_plan_json(parts.turn_plan);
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

ContractCheck validate_turn_plan_evidence(const PersistedTurnEvidence& evidence) {
  if (!evidence.turn_plan) {
    if (!evidence.turn_plan_digest && evidence.schema_version < kTurnRecordSchemaVersion) return {};
    return refuse(kPlanIncomplete);
  }
  if (!evidence.turn_plan_digest) return refuse(kPlanIncomplete);
  auto plan = routing::read_turn_plan(*evidence.turn_plan);
  if (!plan) return std::unexpected(std::move(plan.error().message));
  if (!bindings_agree(evidence.explicit_tag_binding, plan->explicit_tag_binding)) {
    return refuse("the persisted explicit tag binding conflicts with the accepted turn plan");
  }
  if (auto belongs = plan->validate_against_decision(evidence.decision); !belongs) {
    return std::unexpected(std::move(belongs.error().message));
  }
  auto digest = plan->digest();
  if (!digest) return std::unexpected(std::move(digest.error().message));
  if (*digest != *evidence.turn_plan_digest) {
    return refuse("the turn plan digest does not match the accepted plan");
  }
  if (plan->execution_bindings.empty()) return {};
  return receipts_match_bindings(evidence.native_receipts, plan->execution_bindings);
}

ContractCheck validate_trusted_fact_evidence(const PersistedTurnEvidence& evidence) {
  if (!evidence.trusted_fact_set) {
    const bool may_lack = evidence.status == ChatTurnStatus::clarification_required ||
                          evidence.schema_version < kTurnRecordSchemaVersion;
    if (!evidence.trusted_fact_set_digest && may_lack) return {};
    return refuse(kFactsIncomplete);
  }
  if (!evidence.trusted_fact_set_digest) return refuse(kFactsIncomplete);
  const routing::facts::TrustedFactSet& fact_set = *evidence.trusted_fact_set;
  if (auto valid = fact_set.validate(); !valid) return std::unexpected(valid.error().message());
  auto digest = fact_set.digest();
  if (!digest) return std::unexpected(digest.error().message());
  if (*digest != *evidence.trusted_fact_set_digest ||
      fact_set.origin_turn_id != evidence.decision.turn_id) {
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

ChatTurnResult clarification_result(data::ChatMessageRecord user_message,
                                    routing::TurnDecision decision,
                                    routing::RouterReceipt routing_receipt) {
  ChatTurnResult result;
  result.schema_version = kTurnRecordSchemaVersion;
  result.status = ChatTurnStatus::clarification_required;
  result.turn_id = user_message.turn_id.value_or("");
  if (const Json* binding = member(user_message.metadata, "explicitTagBinding")) {
    auto read = foundation::read_json_value<explicit_tags::ExplicitTagBindingV1>(*binding);
    if (read) result.explicit_tag_binding = std::move(*read);
  }
  result.user_message = std::move(user_message);
  result.decision = std::move(decision);
  result.routing_receipt = std::move(routing_receipt);
  result.replayed = false;
  return result;
}

}  // namespace vask::turns
