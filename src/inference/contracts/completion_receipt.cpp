#include "inference/contracts/completion_receipt.hpp"

#include <utility>

#include "foundation/clock.hpp"
#include "foundation/digest.hpp"

namespace vask::inference::contracts {

std::string vision_input_digest(const std::string& text_input_digest,
                                const std::vector<LocalVisionInputReceipt>& images) {
  foundation::Json document = foundation::Json::object();
  document["schemaVersion"] = 8;
  document["completionSha256"] = text_input_digest;
  document["visualInputs"] = foundation::write_json_value(images);
  return foundation::digest_compact_json(document);
}

LocalCompletionReceipt build_receipt(const ValidatedLocalCompletion& completion,
                                     const std::vector<ValidatedLocalVisionInput>& images,
                                     ReceiptFacts facts) {
  LocalCompletionReceipt receipt;
  const std::string text_digest = completion.input_digest();
  for (const ValidatedLocalVisionInput& image : images) {
    receipt.visual_inputs.push_back(
        {image.attachment_id, image.media_type, image.bytes.size(), image.sha256});
  }
  receipt.input_sha256 =
      images.empty() ? text_digest : vision_input_digest(text_digest, receipt.visual_inputs);
  receipt.prompt_sha256 = foundation::sha256_hex(facts.prompt_text);
  receipt.output_sha256 = foundation::sha256_hex(facts.output_text);
  receipt.finished_at_ms = foundation::unix_time_ms_i64();

  std::string identity = completion.request_id;
  for (const std::string* part : {&facts.model_sha256, &receipt.input_sha256,
                                  &receipt.output_sha256}) {
    identity.push_back('\0');
    identity += *part;
  }
  identity.push_back('\0');
  identity += std::to_string(receipt.finished_at_ms);
  receipt.receipt_id = "local_completion_" + foundation::sha256_hex(identity).substr(0, 24);

  receipt.request_id = completion.request_id;
  receipt.model_id = std::move(facts.model_id);
  receipt.model_sha256 = std::move(facts.model_sha256);
  receipt.projector_sha256 = std::move(facts.projector_sha256);
  receipt.backend_fallback_reason_code = std::move(facts.backend_fallback_reason_code);
  receipt.started_at_ms = facts.started_at_ms;
  receipt.elapsed_ms = facts.elapsed_ms;
  receipt.requested_backend = facts.requested_backend;
  receipt.active_backend = facts.active_backend;
  receipt.stop_reason = facts.stop_reason;
  receipt.token_budget = std::move(facts.token_budget);
  receipt.structured_output = std::move(facts.structured_output);
  receipt.input_tokens = context_capacity::saturate_u32(facts.input_tokens);
  receipt.output_tokens = context_capacity::saturate_u32(facts.output_tokens);
  return receipt;
}

}  // namespace vask::inference::contracts
