// The token accounting of one model call: how large the prompt is, what is reserved for the
// output, whether it fits the context, and which parts of the prompt cost what. Pure values;
// local calls build it before decoding, cloud calls from the provider's reported usage.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::context_capacity {

inline constexpr std::uint32_t kProtocolReserveTokens = 256;

enum class LocalInferencePhase {
  capability_selection,
  tool_proposal,
  research_planning,
  research_repair,
  research_adjudication,
  answer_synthesis,
  structured_text_synthesis,
  vision_synthesis,
  product_synthesis,
};

constexpr auto enum_texts(LocalInferencePhase) {
  using enum LocalInferencePhase;
  return std::to_array<foundation::EnumText<LocalInferencePhase>>({
      {capability_selection, "capability_selection"},
      {tool_proposal, "tool_proposal"},
      {research_planning, "research_planning"},
      {research_repair, "research_repair"},
      {research_adjudication, "research_adjudication"},
      {answer_synthesis, "answer_synthesis"},
      {structured_text_synthesis, "structured_text_synthesis"},
      {vision_synthesis, "vision_synthesis"},
      {product_synthesis, "product_synthesis"},
  });
}

enum class TokenBudgetDisposition { fits, bounded_history, cloud_elevation, local_capacity_error };

constexpr auto enum_texts(TokenBudgetDisposition) {
  using enum TokenBudgetDisposition;
  return std::to_array<foundation::EnumText<TokenBudgetDisposition>>({
      {fits, "fits"},
      {bounded_history, "bounded_history"},
      {cloud_elevation, "cloud_elevation"},
      {local_capacity_error, "local_capacity_error"},
  });
}

// Token counts and digests of parts of a prompt, each part tokenized on its own.
struct TurnTokenComponentAttribution {
  std::uint16_t schema_version = 1;
  bool standalone_counts_are_non_additive = true;
  std::optional<std::uint32_t> contract_tokens;
  std::optional<std::uint32_t> task_tokens;
  std::optional<std::uint32_t> original_request_tokens;
  std::optional<std::uint32_t> verified_evidence_tokens;
  std::optional<std::uint32_t> tool_result_tokens;
  std::optional<std::uint32_t> json_schema_tokens;
  std::uint32_t original_request_bytes = 0;
  std::uint32_t verified_evidence_bytes = 0;
  std::uint32_t tool_result_bytes = 0;
  std::optional<std::string> contract_sha256;
  std::optional<std::string> task_sha256;
  std::optional<std::string> original_request_sha256;
  std::optional<std::string> verified_evidence_sha256;
  std::optional<std::string> tool_result_sha256;
  std::optional<std::string> json_schema_sha256;

  friend bool operator==(const TurnTokenComponentAttribution&,
                         const TurnTokenComponentAttribution&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TurnTokenComponentAttribution;
    return open_record(
        "TurnTokenComponentAttribution",
        required(&T::schema_version, "schemaVersion"),
        required(&T::standalone_counts_are_non_additive, "standaloneCountsAreNonAdditive"),
        optional(&T::contract_tokens, "contractTokens"),
        optional(&T::task_tokens, "taskTokens"),
        optional(&T::original_request_tokens, "originalRequestTokens"),
        optional(&T::verified_evidence_tokens, "verifiedEvidenceTokens"),
        optional(&T::tool_result_tokens, "toolResultTokens"),
        optional(&T::json_schema_tokens, "jsonSchemaTokens"),
        required(&T::original_request_bytes, "originalRequestBytes"),
        required(&T::verified_evidence_bytes, "verifiedEvidenceBytes"),
        required(&T::tool_result_bytes, "toolResultBytes"),
        optional(&T::contract_sha256, "contractSha256"),
        optional(&T::task_sha256, "taskSha256"),
        optional(&T::original_request_sha256, "originalRequestSha256"),
        optional(&T::verified_evidence_sha256, "verifiedEvidenceSha256"),
        optional(&T::tool_result_sha256, "toolResultSha256"),
        optional(&T::json_schema_sha256, "jsonSchemaSha256"));
  }
};

// The byte sizes of a call's chat messages (see TurnTokenBudget's members of the same names).
struct MessageByteSizes {
  std::uint64_t system = 0;
  std::uint64_t conversation = 0;
  std::uint64_t history = 0;
  std::uint64_t current_request = 0;
};

struct TurnTokenBudget {
  std::uint16_t schema_version = 2;
  LocalInferencePhase phase = LocalInferencePhase::answer_synthesis;
  std::string route;
  std::uint32_t context_capacity_tokens = 0;
  std::uint32_t exact_input_tokens = 0;
  std::uint32_t output_reservation_tokens = 0;
  std::uint32_t protocol_reserve_tokens = kProtocolReserveTokens;
  std::uint32_t remaining_headroom_tokens = 0;
  std::uint32_t system_message_bytes = 0;
  std::uint32_t conversation_message_bytes = 0;
  std::uint32_t history_message_bytes = 0;
  std::uint32_t current_request_bytes = 0;
  std::uint32_t trusted_fact_bytes = 0;
  std::uint32_t attachment_bytes = 0;
  std::uint32_t tool_result_bytes = 0;
  std::uint32_t contract_bytes = 0;
  std::uint32_t json_schema_bytes = 0;
  TurnTokenComponentAttribution component_attribution;
  TokenBudgetDisposition disposition = TokenBudgetDisposition::fits;

  // The budget of a local call measured before decoding; route "local.<phase>". The call fits
  // when input + output reservation + 256 (saturating) is at most the capacity.
  static TurnTokenBudget preflight(LocalInferencePhase phase, std::uint32_t context_capacity,
                                   std::uint64_t exact_input_tokens,
                                   std::uint32_t output_reservation, const MessageByteSizes& bytes,
                                   std::uint64_t json_schema_bytes);

  // The budget of a cloud call from the provider's reported input; route "cloud.<provider>".
  static TurnTokenBudget observed_provider_usage(LocalInferencePhase phase,
                                                 const std::string& provider_id,
                                                 std::uint32_t context_capacity,
                                                 std::uint64_t reported_input_tokens,
                                                 std::uint32_t output_reservation,
                                                 const MessageByteSizes& bytes);

  // Counts, sizes, names and digests for activity events (19 keys, 17 in the nested
  // attribution), never message text; absent counts and digests are null.
  foundation::Json privacy_safe_activity_fields() const;

  friend bool operator==(const TurnTokenBudget&, const TurnTokenBudget&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TurnTokenBudget;
    return open_record("TurnTokenBudget",
                       required(&T::schema_version, "schemaVersion"),
                       required(&T::phase, "phase"),
                       required(&T::route, "route"),
                       required(&T::context_capacity_tokens, "contextCapacityTokens"),
                       required(&T::exact_input_tokens, "exactInputTokens"),
                       required(&T::output_reservation_tokens, "outputReservationTokens"),
                       required(&T::protocol_reserve_tokens, "protocolReserveTokens"),
                       required(&T::remaining_headroom_tokens, "remainingHeadroomTokens"),
                       required(&T::system_message_bytes, "systemMessageBytes"),
                       required(&T::conversation_message_bytes, "conversationMessageBytes"),
                       required(&T::history_message_bytes, "historyMessageBytes"),
                       required(&T::current_request_bytes, "currentRequestBytes"),
                       required(&T::trusted_fact_bytes, "trustedFactBytes"),
                       required(&T::attachment_bytes, "attachmentBytes"),
                       required(&T::tool_result_bytes, "toolResultBytes"),
                       required(&T::contract_bytes, "contractBytes"),
                       required(&T::json_schema_bytes, "jsonSchemaBytes"),
                       defaulted(&T::component_attribution, "componentAttribution"),
                       required(&T::disposition, "disposition"));
  }
};

// `value` narrowed to 32 bits, 4294967295 when it does not fit.
std::uint32_t saturate_u32(std::uint64_t value);

}  // namespace vask::context_capacity
