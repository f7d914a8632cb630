// What the turn runtime asks of the on-device model: a text completion request (optionally
// bound to a JSON Schema) or one with images, the validation that gates them in front of the
// worker, the validated forms the worker runs, and the digest that identifies a request's input.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context_capacity/turn_token_budget.hpp"
#include "foundation/record_enum.hpp"
#include "inference/contracts/structured_output_records.hpp"
#include "inference/contracts/worker_error.hpp"

namespace vask::inference::contracts {

inline constexpr std::uint32_t kDefaultMaxOutputTokens = 256;
inline constexpr std::uint32_t kDefaultContextLimitTokens = 32768;

enum class LocalChatRole { system, user, assistant };

constexpr auto enum_texts(LocalChatRole) {
  using enum LocalChatRole;
  return std::to_array<foundation::EnumText<LocalChatRole>>(
      {{system, "system"}, {user, "user"}, {assistant, "assistant"}});
}

enum class LocalCompletionSamplingProfile { natural, precise, deterministic };

constexpr auto enum_texts(LocalCompletionSamplingProfile) {
  using enum LocalCompletionSamplingProfile;
  return std::to_array<foundation::EnumText<LocalCompletionSamplingProfile>>(
      {{natural, "natural"}, {precise, "precise"}, {deterministic, "deterministic"}});
}

struct LocalChatMessage {
  LocalChatRole role = LocalChatRole::user;
  std::string content;

  friend bool operator==(const LocalChatMessage&, const LocalChatMessage&) = default;
};

struct ValidatedLocalCompletion {
  std::string request_id;  // trimmed
  std::vector<LocalChatMessage> messages;
  std::optional<std::string> json_schema;  // trimmed; absent when none or blank
  std::optional<std::string> authoritative_json_schema_sha256;  // lower case
  std::optional<std::string> schema_identifier;
  std::optional<StructuredOutputProjectionDiagnostics> grammar_projection;
  std::uint32_t max_output_tokens = kDefaultMaxOutputTokens;
  std::uint32_t context_limit_tokens = kDefaultContextLimitTokens;  // the effective context
  LocalCompletionSamplingProfile sampling_profile = LocalCompletionSamplingProfile::natural;
  context_capacity::LocalInferencePhase budget_phase =
      context_capacity::LocalInferencePhase::answer_synthesis;

  // SHA-256 of the compact JSON {"schemaVersion":7, "requestId", "messages" (contents
  // untrimmed), "budgetPhase", "maxOutputTokens", "contextLimitTokens", "samplingProfile",
  // "jsonSchema" (a string or null), "authoritativeJsonSchemaSha256" (or null)}.
  std::string input_digest() const;
};

using Validation = std::expected<ValidatedLocalCompletion, worker::GemmaWorkerError>;

struct LocalCompletionRequest {
  std::string request_id;
  std::vector<LocalChatMessage> messages;
  std::optional<std::string> json_schema;
  std::optional<std::string> authoritative_json_schema_sha256;
  std::optional<std::string> schema_identifier;
  std::optional<StructuredOutputProjectionDiagnostics> grammar_projection;
  std::optional<std::uint32_t> max_output_tokens;
  std::optional<std::uint32_t> context_limit_tokens;
  LocalCompletionSamplingProfile sampling_profile = LocalCompletionSamplingProfile::natural;
  context_capacity::LocalInferencePhase budget_phase =
      context_capacity::LocalInferencePhase::answer_synthesis;

  // Checks, in order, the identifier (1..160 trimmed bytes, no control character), 1..48
  // messages (each 1..131072 trimmed bytes without NUL, 262144 in all), the roles (an optional
  // leading system message, then user/assistant alternating, ending with user), the output
  // limit (1..8192, default 256), the context limit (4096..32768, default 32768; the effective
  // context is min(limit, max(capacity, 4096)) and must exceed the output limit), and the schema
  // fields. The first failure is the result; its error names only the kind.
  Validation validate_with_context_capacity(std::uint32_t context_capacity) &&;
};

struct LocalVisionInput {
  std::string attachment_id;
  std::string media_type;  // image/jpeg, image/png, image/gif or image/bmp
  std::string sha256;      // as recorded when staged, either case
  std::string bytes;
};

struct ValidatedLocalVisionInput {
  std::string attachment_id;  // trimmed
  std::string media_type;
  std::string sha256;  // computed from the bytes, lower case
  std::string bytes;

  friend bool operator==(const ValidatedLocalVisionInput&,
                         const ValidatedLocalVisionInput&) = default;
};

struct ValidatedLocalVisionCompletion {
  ValidatedLocalCompletion completion;
  std::vector<ValidatedLocalVisionInput> images;
};

struct LocalVisionCompletionRequest {
  LocalCompletionRequest completion;
  std::vector<LocalVisionInput> images;

  // The text part first, then 1..5 images: identifier, 1..8 MiB each and 20 MiB in all, media
  // type matching the leading bytes, digest matching the bytes.
  std::expected<ValidatedLocalVisionCompletion, worker::GemmaWorkerError>
  validate_with_context_capacity(std::uint32_t context_capacity) &&;
};

}  // namespace vask::inference::contracts
