// Every failure of local inference as one value: a stable code, a display text, and for a few
// kinds the data the text is built from (a detail, a structured-output termination, the token
// budget of a refused request).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "context_capacity/turn_token_budget.hpp"
#include "foundation/json.hpp"

namespace vask::inference::worker {

enum class WorkerErrorKind {
  model_artifact_invalid,
  vision_projector_artifact_invalid,
  config_invalid,
  worker_spawn_failed,
  backend_unavailable,
  model_load_failed,
  context_unavailable,
  startup_timeout,
  watchdog_timeout,
  worker_unavailable,
  request_id_invalid,
  message_count_invalid,
  message_content_invalid,
  ambient_budget_exceeded,
  messages_too_large,
  role_order_invalid,
  output_limit_invalid,
  context_limit_invalid,
  json_schema_invalid,
  structured_output_incompatible,
  schema_conversion_failed,
  grammar_initialization_failed,
  structured_output_terminated,
  vision_image_count_invalid,
  vision_image_identity_invalid,
  vision_image_too_large,
  vision_images_too_large,
  vision_image_unsupported,
  vision_image_digest_mismatch,
  vision_projector_unavailable,
  vision_unsupported,
  vision_image_decode_failed,
  vision_tokenization_failed,
  vision_evaluation_failed,
  input_too_large,
  tokenization_failed,
  token_decode_failed,
  decode_failed,
  output_too_large,
  output_empty,
  worker_panicked,
  restart_budget_exhausted,
  turn_cancelled,  // the caller's turn was cancelled; never counts against the restart budget
};

inline constexpr std::string_view kInvalidTerminalJson =
    "local_completion_structured_output_invalid_terminal_json";
inline constexpr std::string_view kOutputLimitReached =
    "local_completion_structured_output_output_limit_reached";

// Why a grammar-constrained completion ended without one complete JSON value.
struct StructuredOutputTermination {
  std::string first_unfinished_path;  // a value path such as "$.items[1]"
  std::string code;                   // kInvalidTerminalJson or kOutputLimitReached
  std::uint32_t max_output_tokens = 0;
  std::uint32_t output_tokens = 0;

  friend bool operator==(const StructuredOutputTermination&,
                         const StructuredOutputTermination&) = default;
};

class GemmaWorkerError {
 public:
  // A kind that carries no data. Requires: not one of the kinds built by the functions below.
  explicit GemmaWorkerError(WorkerErrorKind kind) : kind_(kind) {}

  // Kinds whose message ends in a detail text: model_artifact_invalid,
  // vision_projector_artifact_invalid, structured_output_incompatible, schema_conversion_failed,
  // grammar_initialization_failed.
  static GemmaWorkerError with_detail(WorkerErrorKind kind, std::string detail);
  static GemmaWorkerError terminated(StructuredOutputTermination termination);
  static GemmaWorkerError input_too_large(context_capacity::TurnTokenBudget budget);

  WorkerErrorKind kind() const { return kind_; }
  std::string code() const;
  std::string message() const;
  const std::optional<std::string>& detail() const { return detail_; }
  const std::optional<StructuredOutputTermination>& termination() const { return termination_; }
  const std::optional<context_capacity::TurnTokenBudget>& budget() const { return budget_; }

  // {"maxOutputTokens", "outputTokens", "firstUnfinishedSchemaPath"} for a termination error;
  // nothing for every other error.
  std::optional<foundation::Json> structured_output_termination_fields() const;

  friend bool operator==(const GemmaWorkerError&, const GemmaWorkerError&) = default;

 private:
  WorkerErrorKind kind_;
  std::optional<std::string> detail_;
  std::optional<StructuredOutputTermination> termination_;
  std::optional<context_capacity::TurnTokenBudget> budget_;
};

}  // namespace vask::inference::worker
