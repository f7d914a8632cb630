#include "turns/answers/content_model_receipts.hpp"

#include <initializer_list>
#include <set>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::answers {
namespace {

using execution::receipts::NativeReceipt;
using foundation::Json;
using routing::ContentModelTarget;
using routing::ReasoningRoute;

std::optional<std::uint64_t> non_negative_integer(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  }
  return std::nullopt;
}

// The object at `path` of nested objects, or null.
const Json* nested(const Json& object, std::initializer_list<std::string_view> path) {
  const Json* at = &object;
  for (const std::string_view key : path) {
    if (!at->is_object()) return nullptr;
    const auto found = at->find(key);
    if (found == at->end()) return nullptr;
    at = &*found;
  }
  return at->is_object() ? at : nullptr;
}

bool route_fits_target(const NativeReceipt& receipt, const routing::TurnPlan& plan) {
  switch (plan.content_model_target) {
    case ContentModelTarget::active_on_device:
      return receipt.reasoning_route == ReasoningRoute::local &&
             !receipt.content_model_provider_id;
    case ContentModelTarget::configured_cloud: {
      if (receipt.reasoning_route != ReasoningRoute::cloud || !receipt.content_model_provider_id) {
        return false;
      }
      const auto available = plan.provider_availability.find(*receipt.content_model_provider_id);
      return available != plan.provider_availability.end() && available->second;
    }
    case ContentModelTarget::deterministic_native:
      return receipt.reasoning_route == ReasoningRoute::deterministic;
  }
  return false;
}

}  // namespace

void merge_planning_receipt(std::optional<Json>& slot, std::string_view key, Json value) {
  if (!slot) {
    slot = Json::object();
  } else if (!slot->is_object()) {
    Json wrapped = Json::object();
    wrapped["priorPlanning"] = std::move(*slot);
    slot = std::move(wrapped);
  }
  (*slot)[std::string(key)] = std::move(value);
}

Json completion_receipt_chain(std::optional<Json> prior, Json final_receipt) {
  if (!prior) return final_receipt;
  Json chain = Json::object();
  chain["toolProposal"] = std::move(*prior);
  chain["finalResponse"] = std::move(final_receipt);
  return chain;
}

Json with_first_token_latency(Json receipt, std::optional<std::uint64_t> latency_ms) {
  if (receipt.is_object() && latency_ms) receipt["firstTokenLatencyMs"] = *latency_ms;
  return receipt;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> completion_token_evidence(
    const Json& receipt) {
  const Json* current = &receipt;
  while (current->is_object() && current->contains("finalResponse")) {
    current = &current->at("finalResponse");
  }
  if (!current->is_object()) return std::nullopt;
  // A planning receipt: the selection call wrote the answer.
  if (const Json* selection = nested(*current, {"capabilitySelection", "capabilitySelection",
                                                "contentModelReceipt"})) {
    current = selection;
  }
  const auto input = non_negative_integer(*current, "inputTokens");
  const auto output = non_negative_integer(*current, "outputTokens");
  if (!input || !output) return std::nullopt;
  return std::pair{*input, *output};
}

std::optional<ContentModelReceipt> planning_content_model_receipt(ReasoningRoute route,
                                                                  const ResolvedModels& models,
                                                                  std::optional<Json> receipt) {
  if (!receipt) return std::nullopt;
  if (route == ReasoningRoute::local) {
    return ContentModelReceipt{ContentModelKind::local, std::nullopt, models.local_model_id,
                               std::move(*receipt)};
  }
  if (route == ReasoningRoute::cloud && models.cloud) {
    return ContentModelReceipt{ContentModelKind::cloud, models.cloud->provider_id,
                               models.cloud->model_id, std::move(*receipt)};
  }
  return std::nullopt;
}

Json streaming_model_provenance(ReasoningRoute route, const ResolvedModels& models) {
  Json provenance = Json::object();
  if (route == ReasoningRoute::local) {
    provenance["executionKind"] = "local";
    provenance["providerId"] = nullptr;
    provenance["modelId"] = models.local_model_id;
    return provenance;
  }
  if (route == ReasoningRoute::cloud && models.cloud) {
    provenance["executionKind"] = "cloud";
    provenance["providerId"] = models.cloud->provider_id;
    provenance["modelId"] = models.cloud->model_id;
    return provenance;
  }
  return nullptr;
}

StructuredContractDigests structured_contract_digests(std::string_view contract_text) {
  StructuredContractDigests digests{foundation::sha256_hex(contract_text),
                                    foundation::sha256_hex("missing_output_schema")};
  auto contract = foundation::read_json(contract_text);
  if (contract && contract->is_object() && contract->contains("outputSchema")) {
    digests.schema_digest = foundation::digest_compact_json(contract->at("outputSchema"));
  }
  return digests;
}

std::expected<DeliverableReductionReceiptV1, std::string_view> merge_success_delivery_receipts(
    const DeliverableReductionReceiptV1& earlier, const DeliverableReductionReceiptV1& newer) {
  if (earlier.terminal_code || earlier.integrity_floor_breach || newer.terminal_code ||
      newer.integrity_floor_breach) {
    return std::unexpected("terminal or breached delivery receipts cannot be merged as success");
  }
  std::vector<DeliverableReductionV1> reductions = earlier.reductions;
  std::set<std::string, std::less<>> paths;
  for (const DeliverableReductionV1& reduction : reductions) paths.insert(reduction.schema_path);
  for (const DeliverableReductionV1& reduction : newer.reductions) {
    if (paths.insert(reduction.schema_path).second) reductions.push_back(reduction);
  }
  const DeliveryTierV1 tier =
      reductions.empty() ? DeliveryTierV1::complete : DeliveryTierV1::reduced;
  auto merged = DeliverableReductionReceiptV1::create(newer.capability_id, tier,
                                                      std::move(reductions), std::nullopt,
                                                      std::nullopt);
  if (!merged) return std::unexpected("the merged success delivery receipt is invalid");
  return std::move(*merged);
}

std::expected<void, ChatTurnError> validate_content_model_locus(
    ContentModelTarget target, std::optional<ContentModelKind> kind, bool has_provider_id,
    std::string_view turn_id) {
  bool fits = false;
  switch (target) {
    case ContentModelTarget::active_on_device:
      fits = kind == ContentModelKind::local && !has_provider_id;
      break;
    case ContentModelTarget::configured_cloud:
      fits = kind == ContentModelKind::cloud && has_provider_id;
      break;
    case ContentModelTarget::deterministic_native:
      fits = !kind;
      break;
  }
  if (fits) return {};
  return std::unexpected(
      ChatTurnError::make("turn_content_model_locus_mismatch", "synthesis", turn_id,
                          "the completion receipt conflicts with the accepted reasoning provider"));
}

std::expected<void, ChatTurnError> validate_native_receipt_loci(
    const routing::TurnPlan& plan, std::span<const NativeReceipt> receipts,
    std::string_view turn_id) {
  const auto fail = [turn_id](std::string_view code, std::string_view message) {
    return std::unexpected(ChatTurnError::make(code, "native_execution", turn_id, message));
  };
  for (const NativeReceipt& receipt : receipts) {
    const routing::CapabilityExecutionBinding* binding = nullptr;
    for (const auto& candidate : plan.execution_bindings) {
      if (candidate.capability_id == receipt.capability_id) {
        binding = &candidate;
        break;
      }
    }
    if (binding == nullptr) {
      return fail("turn_execution_locus_unbound",
                  "a native receipt is not bound to the accepted turn plan");
    }
    if (receipt.native_executor_id != binding->native_executor_id ||
        receipt.resource_resolver_id != binding->resource_resolver_id) {
      return fail("turn_execution_locus_mismatch",
                  "a native receipt conflicts with the accepted executor or resource resolver");
    }
    if (!route_fits_target(receipt, plan) || !receipt.content_model_id ||
        receipt.content_model_id->empty()) {
      return fail("turn_native_receipt_reasoning_locus_mismatch",
                  "a native receipt conflicts with the accepted reasoning provider or model");
    }
  }
  return {};
}

void append_content_model_receipt_evidence(Json& evidence, std::string_view key, Json value) {
  Json wrapped = Json::object();
  wrapped["finalResponse"] = std::move(evidence);
  wrapped[std::string(key)] = std::move(value);
  evidence = std::move(wrapped);
}

}  // namespace vask::turns::answers
