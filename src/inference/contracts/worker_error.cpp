#include "inference/contracts/worker_error.hpp"

#include <utility>

namespace vask::inference::worker {
namespace {

struct KindText {
  std::string_view code;
  std::string_view message;
};

KindText kind_text(WorkerErrorKind kind) {
  using enum WorkerErrorKind;
  switch (kind) {
    case model_artifact_invalid:
      return {"local_model_artifact_invalid", "Gemma model artifact failed verification: "};
    case vision_projector_artifact_invalid:
      return {"local_vision_projector_artifact_invalid",
              "Gemma vision projector artifact failed verification: "};
    case config_invalid:
      return {"local_completion_config_invalid",
              "Gemma completion worker configuration is invalid"};
    case worker_spawn_failed:
      return {"local_completion_worker_spawn_failed",
              "Gemma completion worker could not be spawned"};
    case backend_unavailable:
      return {"local_completion_backend_unavailable", "llama.cpp backend is unavailable"};
    case model_load_failed:
      return {"local_completion_model_load_failed", "Gemma assistant model could not be loaded"};
    case context_unavailable:
      return {"local_completion_context_unavailable",
              "Gemma assistant context could not be allocated"};
    case startup_timeout:
      return {"local_completion_startup_timeout",
              "Gemma completion worker startup exceeded its watchdog"};
    case watchdog_timeout:
      return {"local_completion_watchdog_timeout", "Gemma completion exceeded its watchdog"};
    case worker_unavailable:
      return {"local_completion_worker_unavailable", "Gemma completion worker is unavailable"};
    case request_id_invalid:
      return {"local_completion_request_id_invalid",
              "local completion request identifier is invalid"};
    case message_count_invalid:
      return {"local_completion_message_count_invalid",
              "local completion message count is invalid"};
    case message_content_invalid:
      return {"local_completion_message_content_invalid",
              "local completion contains invalid message content"};
    case ambient_budget_exceeded:
      return {"mod_ambient_budget_exceeded",
              "ambient Mod guidance exceeds its 600-byte or 150-token budget"};
    case messages_too_large:
      return {"local_completion_messages_too_large",
              "local completion message content is too large"};
    case role_order_invalid:
      return {"local_completion_role_order_invalid",
              "local completion roles are not a valid conversation"};
    case output_limit_invalid:
      return {"local_completion_output_limit_invalid",
              "local completion output limit is invalid"};
    case context_limit_invalid:
      return {"local_completion_context_limit_invalid",
              "local completion context limit is invalid"};
    case json_schema_invalid:
      return {"local_completion_json_schema_invalid", "local completion JSON schema is invalid"};
    case structured_output_incompatible:
      return {"local_completion_structured_output_incompatible",
              "local structured output is incompatible with the grammar backend: "};
    case schema_conversion_failed:
      return {"local_completion_schema_conversion_failed",
              "local structured output schema conversion failed: "};
    case grammar_initialization_failed:
      return {"local_completion_grammar_initialization_failed",
              "local structured output grammar initialization failed: "};
    case structured_output_terminated:
      return {kInvalidTerminalJson,
              "local structured output terminated without a valid grammar-closed JSON value: "};
    case vision_image_count_invalid:
      return {"local_vision_image_count_invalid", "local vision image count is invalid"};
    case vision_image_identity_invalid:
      return {"local_vision_image_identity_invalid", "local vision image identity is invalid"};
    case vision_image_too_large:
      return {"local_vision_image_too_large", "local vision image exceeds its byte limit"};
    case vision_images_too_large:
      return {"local_vision_images_too_large",
              "local vision images exceed their aggregate byte limit"};
    case vision_image_unsupported:
      return {"local_vision_image_unsupported", "local vision image format is unsupported"};
    case vision_image_digest_mismatch:
      return {"local_vision_image_digest_mismatch",
              "local vision image digest does not match its bytes"};
    case vision_projector_unavailable:
      return {"local_vision_projector_unavailable", "Gemma vision projector is unavailable"};
    case vision_unsupported:
      return {"local_vision_unsupported", "the verified projector does not support image input"};
    case vision_image_decode_failed:
      return {"local_vision_image_decode_failed", "Gemma could not decode a verified image"};
    case vision_tokenization_failed:
      return {"local_vision_tokenization_failed", "Gemma could not tokenize the multimodal input"};
    case vision_evaluation_failed:
      return {"local_vision_evaluation_failed", "Gemma could not evaluate the multimodal input"};
    case input_too_large:
      return {"local_completion_input_too_large",
              "local completion input exceeds the dedicated context: input="};
    case tokenization_failed:
      return {"local_completion_tokenization_failed",
              "Gemma could not tokenize the local completion input"};
    case token_decode_failed:
      return {"local_completion_token_decode_failed", "Gemma token decoding failed"};
    case decode_failed:
      return {"local_completion_decode_failed", "Gemma context decoding failed"};
    case output_too_large:
      return {"local_completion_output_too_large", "Gemma output exceeded its byte limit"};
    case output_empty:
      return {"local_completion_output_empty", "the on-device model returned no output"};
    case worker_panicked:
      return {"local_completion_worker_panicked",
              "Gemma completion worker panicked and was contained"};
    case restart_budget_exhausted:
      return {"local_completion_restart_budget_exhausted",
              "Gemma completion restart budget was exhausted"};
    case turn_cancelled:
      return {"turn_cancelled", "the turn was cancelled"};
  }
  return {"local_completion_worker_unavailable", "Gemma completion worker is unavailable"};
}

}  // namespace

GemmaWorkerError GemmaWorkerError::with_detail(WorkerErrorKind kind, std::string detail) {
  GemmaWorkerError error(kind);
  error.detail_ = std::move(detail);
  return error;
}

GemmaWorkerError GemmaWorkerError::terminated(StructuredOutputTermination termination) {
  GemmaWorkerError error(WorkerErrorKind::structured_output_terminated);
  error.termination_ = std::move(termination);
  return error;
}

GemmaWorkerError GemmaWorkerError::input_too_large(context_capacity::TurnTokenBudget budget) {
  GemmaWorkerError error(WorkerErrorKind::input_too_large);
  error.budget_ = std::move(budget);
  return error;
}

std::string GemmaWorkerError::code() const {
  if (termination_) return termination_->code;
  return std::string(kind_text(kind_).code);
}

std::string GemmaWorkerError::message() const {
  std::string text(kind_text(kind_).message);
  if (detail_) text += *detail_;
  if (termination_) text += termination_->code;
  if (budget_) {
    text += std::to_string(budget_->exact_input_tokens) + " output=" +
            std::to_string(budget_->output_reservation_tokens) +
            " context=" + std::to_string(budget_->context_capacity_tokens);
  }
  return text;
}

std::optional<foundation::Json> GemmaWorkerError::structured_output_termination_fields() const {
  if (!termination_) return std::nullopt;
  foundation::Json fields = foundation::Json::object();
  fields["maxOutputTokens"] = termination_->max_output_tokens;
  fields["outputTokens"] = termination_->output_tokens;
  fields["firstUnfinishedSchemaPath"] = termination_->first_unfinished_path;
  return fields;
}

}  // namespace vask::inference::worker
