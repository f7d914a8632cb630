// The record of one local completion: which model turned which input into which output, how,
// when and under which token budget. Built on the worker thread at the end of a completion and
// stored by other subsystems in its JSON form (24 keys in a fixed order, schema version 8).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context_capacity/local_context_capacity.hpp"
#include "context_capacity/turn_token_budget.hpp"
#include "foundation/record.hpp"
#include "inference/contracts/completion_request.hpp"
#include "inference/contracts/structured_output_records.hpp"

namespace vask::inference::contracts {

enum class LocalInferenceBackend { metal, cpu };

constexpr auto enum_texts(LocalInferenceBackend) {
  using enum LocalInferenceBackend;
  return std::to_array<foundation::EnumText<LocalInferenceBackend>>({{metal, "metal"},
                                                                      {cpu, "cpu"}});
}

enum class CompletionStopReason { end_of_generation, structured_output_complete, maximum_output_tokens };

constexpr auto enum_texts(CompletionStopReason) {
  using enum CompletionStopReason;
  return std::to_array<foundation::EnumText<CompletionStopReason>>(
      {{end_of_generation, "end_of_generation"},
       {structured_output_complete, "structured_output_complete"},
       {maximum_output_tokens, "maximum_output_tokens"}});
}

struct LocalPromptCacheDiagnostics {
  std::uint32_t reused_tokens = 0;
  std::uint32_t evaluated_tokens = 0;

  friend bool operator==(const LocalPromptCacheDiagnostics&,
                         const LocalPromptCacheDiagnostics&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = LocalPromptCacheDiagnostics;
    return open_record("LocalPromptCacheDiagnostics",
                       required(&T::reused_tokens, "reusedTokens"),
                       required(&T::evaluated_tokens, "evaluatedTokens"));
  }
};

struct LocalVisionInputReceipt {
  std::string attachment_id;
  std::string media_type;
  std::uint64_t byte_length = 0;
  std::string sha256;

  friend bool operator==(const LocalVisionInputReceipt&, const LocalVisionInputReceipt&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = LocalVisionInputReceipt;
    return open_record("LocalVisionInputReceipt",
                       required(&T::attachment_id, "attachmentId"),
                       required(&T::media_type, "mediaType"),
                       required(&T::byte_length, "byteLength"),
                       required(&T::sha256, "sha256"));
  }
};

struct LocalCompletionReceipt {
  std::uint16_t schema_version = 8;
  std::string receipt_id;
  std::string request_id;
  std::string model_id;
  std::string model_sha256;
  std::optional<std::string> projector_sha256;
  std::vector<LocalVisionInputReceipt> visual_inputs;
  std::string input_sha256;
  std::string prompt_sha256;
  std::string output_sha256;
  LocalInferenceBackend requested_backend = LocalInferenceBackend::metal;
  LocalInferenceBackend active_backend = LocalInferenceBackend::cpu;
  std::optional<std::string> backend_fallback_reason_code;
  std::optional<std::string> context_fallback_reason_code;
  std::uint32_t input_tokens = 0;
  std::optional<LocalPromptCacheDiagnostics> prompt_cache;
  std::uint32_t output_tokens = 0;
  CompletionStopReason stop_reason = CompletionStopReason::end_of_generation;
  std::int64_t started_at_ms = 0;
  std::int64_t finished_at_ms = 0;
  std::uint64_t elapsed_ms = 0;
  std::optional<context_capacity::LocalContextCapacity> context_capacity;
  std::optional<context_capacity::TurnTokenBudget> token_budget;
  std::optional<StructuredOutputDiagnostics> structured_output;

  friend bool operator==(const LocalCompletionReceipt&, const LocalCompletionReceipt&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = LocalCompletionReceipt;
    return open_record(
        "LocalCompletionReceipt",
        required(&T::schema_version, "schemaVersion"),
        required(&T::receipt_id, "receiptId"),
        required(&T::request_id, "requestId"),
        required(&T::model_id, "modelId"),
        required(&T::model_sha256, "modelSha256"),
        optional(&T::projector_sha256, "projectorSha256").omit_when_absent(),
        defaulted(&T::visual_inputs, "visualInputs").omit_when_empty(),
        required(&T::input_sha256, "inputSha256"),
        required(&T::prompt_sha256, "promptSha256"),
        required(&T::output_sha256, "outputSha256"),
        required(&T::requested_backend, "requestedBackend"),
        required(&T::active_backend, "activeBackend"),
        optional(&T::backend_fallback_reason_code, "backendFallbackReasonCode"),
        optional(&T::context_fallback_reason_code, "contextFallbackReasonCode"),
        required(&T::input_tokens, "inputTokens"),
        optional(&T::prompt_cache, "promptCache").omit_when_absent(),
        required(&T::output_tokens, "outputTokens"),
        required(&T::stop_reason, "stopReason"),
        required(&T::started_at_ms, "startedAtMs"),
        required(&T::finished_at_ms, "finishedAtMs"),
        required(&T::elapsed_ms, "elapsedMs"),
        optional(&T::context_capacity, "contextCapacity").omit_when_absent()
            .position_may_be_missing(),
        optional(&T::token_budget, "tokenBudget").omit_when_absent().position_may_be_missing(),
        optional(&T::structured_output, "structuredOutput").omit_when_absent()
            .position_may_be_missing());
  }
};

struct LocalCompletionResponse {
  std::string output_text;
  LocalCompletionReceipt receipt;
};

// What build_receipt records besides the validated request.
struct ReceiptFacts {
  std::optional<context_capacity::TurnTokenBudget> token_budget;
  std::string model_id;
  std::string model_sha256;
  std::string prompt_text;  // exactly as tokenized
  std::string output_text;
  std::optional<std::string> projector_sha256;
  std::optional<std::string> backend_fallback_reason_code;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::int64_t started_at_ms = 0;
  std::uint64_t elapsed_ms = 0;
  std::optional<StructuredOutputDiagnostics> structured_output;
  LocalInferenceBackend requested_backend = LocalInferenceBackend::metal;
  LocalInferenceBackend active_backend = LocalInferenceBackend::cpu;
  CompletionStopReason stop_reason = CompletionStopReason::end_of_generation;
};

// The receipt of a finished completion; `images` is empty for a text completion. Its id is
// "local_completion_" + the first 24 hex digits of SHA-256(request id NUL model SHA-256 NUL
// input digest NUL output digest NUL finishedAtMs). With images the input digest is the vision
// input digest. Prompt cache, context capacity and context fallback are left absent for the
// worker to fill. Cannot fail.
LocalCompletionReceipt build_receipt(const ValidatedLocalCompletion& completion,
                                     const std::vector<ValidatedLocalVisionInput>& images,
                                     ReceiptFacts facts);

// SHA-256 of the compact JSON {"schemaVersion":8, "completionSha256": text input digest,
// "visualInputs": [receipts of the images]}.
std::string vision_input_digest(const std::string& text_input_digest,
                                const std::vector<LocalVisionInputReceipt>& images);

}  // namespace vask::inference::contracts
