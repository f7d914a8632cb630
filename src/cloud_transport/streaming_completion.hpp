// One completion at a cloud provider from start to finish: the air-gap gate, request checks, the
// body in the provider's shape, the send with its single strict-format retry, the event stream
// read with text deltas handed to the caller as they arrive, and the receipt of what happened.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cloud_transport/cloud_transport_error.hpp"
#include "cloud_transport/completion_request.hpp"
#include "cloud_transport/provider_request.hpp"
#include "cloud_transport/provider_stream.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/record.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"

namespace vask::cloud_transport {

struct ProviderStructuredOutputDiagnostics {
  std::string adapter;
  std::string authoritative_schema_sha256;
  std::uint32_t schema_bytes = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProviderStructuredOutputDiagnostics;
    return closed_record("ProviderStructuredOutputDiagnostics", required(&T::adapter, "adapter"),
                         required(&T::authoritative_schema_sha256, "authoritativeSchemaSha256"),
                         required(&T::schema_bytes, "schemaBytes"));
  }
};

struct ProviderCompletionReceipt {
  std::uint16_t schema_version = 1;
  std::string provider_id;
  std::string model_id;
  std::string status = "verified";
  std::string text;
  std::string thoughts;
  std::string request_digest;   // SHA-256 of the compact body as finally sent
  std::string response_digest;  // SHA-256 of every byte of the answer
  std::optional<std::uint64_t> input_tokens;
  std::optional<std::uint64_t> output_tokens;
  std::optional<std::string> stop_reason;
  std::optional<ProviderStructuredOutputDiagnostics> structured_output;
  std::uint64_t started_at_unix_ms = 0;
  std::uint64_t finished_at_unix_ms = 0;
  // Present exactly when the provider reported an input-token count.
  std::optional<context_capacity::TurnTokenBudget> token_budget;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProviderCompletionReceipt;
    return closed_record(
        "ProviderCompletionReceipt", required(&T::schema_version, "schemaVersion"),
        required(&T::provider_id, "providerId"), required(&T::model_id, "modelId"),
        required(&T::status, "status"), required(&T::text, "text"),
        required(&T::thoughts, "thoughts"), required(&T::request_digest, "requestDigest"),
        required(&T::response_digest, "responseDigest"), optional(&T::input_tokens, "inputTokens"),
        optional(&T::output_tokens, "outputTokens"), optional(&T::stop_reason, "stopReason"),
        optional(&T::structured_output, "structuredOutput").omit_when_absent(),
        required(&T::started_at_unix_ms, "startedAtUnixMs"),
        required(&T::finished_at_unix_ms, "finishedAtUnixMs"),
        optional(&T::token_budget, "tokenBudget").omit_when_absent());
  }
};

// What may end a completion early besides its own failures.
struct CompletionControls {
  foundation::CancellationToken cancellation;  // the turn's cancellation
  std::chrono::seconds idle_limit = kDefaultStreamIdleLimit;
};

// Runs one completion on this thread and blocks until the stream ends. Text deltas reach `sink`
// (when given) in order, on this thread, as each event arrives; deltas already delivered stay
// delivered when the call fails. The call holds an air-gap egress permit from start to end and
// ends promptly (Cancelled, or AirGapActive) when the turn is cancelled or air-gap mode is
// switched on; cancelled before a send, it resolves, connects and sends nothing. A strict-schema
// refusal (OpenAI-style 400 naming the response format) is retried once in JSON mode. Errors:
// CloudTransportError; the API key never appears in one.
TransportResult<ProviderCompletionReceipt> complete_provider_turn_streaming_with_descriptor(
    const provider_catalog::CloudProviderDescriptor& descriptor, std::string_view model_id,
    std::string_view api_key, const ProviderCompletionRequest& request,
    const TextDeltaSink& sink = {}, const CompletionControls& controls = {});

}  // namespace vask::cloud_transport
