#include "context_capacity/turn_token_budget.hpp"

#include <limits>

namespace vask::context_capacity {
namespace {

using foundation::Json;

constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return a > kMaxU32 - b ? kMaxU32 : a + b;
}

TurnTokenBudget build(LocalInferencePhase phase, std::string route, std::uint32_t capacity,
                      std::uint64_t input, std::uint32_t output, const MessageByteSizes& bytes,
                      std::uint64_t schema_bytes) {
  TurnTokenBudget budget;
  budget.phase = phase;
  budget.route = std::move(route);
  budget.context_capacity_tokens = capacity;
  budget.exact_input_tokens = saturate_u32(input);
  budget.output_reservation_tokens = output;
  const std::uint32_t required = saturating_add(
      saturating_add(budget.exact_input_tokens, output), kProtocolReserveTokens);
  budget.remaining_headroom_tokens = required > capacity ? 0 : capacity - required;
  budget.disposition = required > capacity ? TokenBudgetDisposition::local_capacity_error
                                           : TokenBudgetDisposition::fits;
  budget.system_message_bytes = saturate_u32(bytes.system);
  budget.conversation_message_bytes = saturate_u32(bytes.conversation);
  budget.history_message_bytes = saturate_u32(bytes.history);
  budget.current_request_bytes = saturate_u32(bytes.current_request);
  budget.contract_bytes = budget.system_message_bytes;
  budget.json_schema_bytes = saturate_u32(schema_bytes);
  return budget;
}

template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::uint32_t saturate_u32(std::uint64_t value) {
  return value > kMaxU32 ? kMaxU32 : static_cast<std::uint32_t>(value);
}

TurnTokenBudget TurnTokenBudget::preflight(LocalInferencePhase phase,
                                           std::uint32_t context_capacity,
                                           std::uint64_t exact_input_tokens,
                                           std::uint32_t output_reservation,
                                           const MessageByteSizes& bytes,
                                           std::uint64_t json_schema_bytes) {
  return build(phase, "local." + std::string(foundation::enum_text(phase)), context_capacity,
               exact_input_tokens, output_reservation, bytes, json_schema_bytes);
}

TurnTokenBudget TurnTokenBudget::observed_provider_usage(LocalInferencePhase phase,
                                                         const std::string& provider_id,
                                                         std::uint32_t context_capacity,
                                                         std::uint64_t reported_input_tokens,
                                                         std::uint32_t output_reservation,
                                                         const MessageByteSizes& bytes) {
  return build(phase, "cloud." + provider_id, context_capacity, reported_input_tokens,
               output_reservation, bytes, 0);
}

Json TurnTokenBudget::privacy_safe_activity_fields() const {
  const TurnTokenComponentAttribution& a = component_attribution;
  Json attribution = Json::object();
  attribution["schemaVersion"] = a.schema_version;
  attribution["countsAreStandaloneNonAdditive"] = a.standalone_counts_are_non_additive;
  attribution["contractUnits"] = or_null(a.contract_tokens);
  attribution["taskUnits"] = or_null(a.task_tokens);
  attribution["originalRequestUnits"] = or_null(a.original_request_tokens);
  attribution["evidenceUnits"] = or_null(a.verified_evidence_tokens);
  attribution["toolResultUnits"] = or_null(a.tool_result_tokens);
  attribution["schemaUnits"] = or_null(a.json_schema_tokens);
  attribution["originalRequestBytes"] = a.original_request_bytes;
  attribution["evidenceBytes"] = a.verified_evidence_bytes;
  attribution["toolResultBytes"] = a.tool_result_bytes;
  attribution["contractDigest"] = or_null(a.contract_sha256);
  attribution["taskDigest"] = or_null(a.task_sha256);
  attribution["originalRequestDigest"] = or_null(a.original_request_sha256);
  attribution["evidenceDigest"] = or_null(a.verified_evidence_sha256);
  attribution["toolResultDigest"] = or_null(a.tool_result_sha256);
  attribution["schemaDigest"] = or_null(a.json_schema_sha256);

  Json fields = Json::object();
  fields["schemaVersion"] = schema_version;
  fields["phase"] = foundation::enum_text(phase);
  fields["route"] = route;
  fields["contextCapacityUnits"] = context_capacity_tokens;
  fields["exactInputUnits"] = exact_input_tokens;
  fields["outputReservationUnits"] = output_reservation_tokens;
  fields["protocolReserveUnits"] = protocol_reserve_tokens;
  fields["remainingHeadroomUnits"] = remaining_headroom_tokens;
  fields["systemBytes"] = system_message_bytes;
  fields["conversationBytes"] = conversation_message_bytes;
  fields["historyBytes"] = history_message_bytes;
  fields["requestBytes"] = current_request_bytes;
  fields["evidenceBytes"] = trusted_fact_bytes;
  fields["attachmentBytes"] = attachment_bytes;
  fields["toolResultBytes"] = tool_result_bytes;
  fields["contractBytes"] = contract_bytes;
  fields["schemaBytes"] = json_schema_bytes;
  fields["disposition"] = foundation::enum_text(disposition);
  fields["componentAttribution"] = std::move(attribution);
  return fields;
}

}  // namespace vask::context_capacity
