// The evidence a turn keeps of its content-model calls (the ContentModelReceipt value: planning
// steps, the completion chain, first-token latency, appended evidence, token counts), the
// provenance sent with a streamed answer, and the pre-commit checks that bind the content-model
// and native receipts to the accepted turn plan. Functions over the values passed in; no state.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "execution/receipts/native_receipt.hpp"
#include "foundation/json.hpp"
#include "routing/contracts.hpp"
#include "routing/turn_plan.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/delivery_contract.hpp"
#include "turns/turn_evidence.hpp"

namespace vask::turns::answers {

// The models a turn may answer with: the local model always, a cloud model when configured.
struct ResolvedModels {
  struct Cloud {
    std::string provider_id;
    std::string model_id;
  };
  std::string local_model_id;
  std::optional<Cloud> cloud;
};

// Stores `value` under `key` in the planning receipt `slot`: an empty slot becomes {key: value};
// a slot that is not an object moves under "priorPlanning" first; an existing key keeps its place.
void merge_planning_receipt(std::optional<foundation::Json>& slot, std::string_view key,
                            foundation::Json value);

// `final_receipt` alone, or {"toolProposal": prior, "finalResponse": final_receipt}.
foundation::Json completion_receipt_chain(std::optional<foundation::Json> prior,
                                          foundation::Json final_receipt);

// `receipt` with "firstTokenLatencyMs" set when it is an object and a latency was measured.
foundation::Json with_first_token_latency(foundation::Json receipt,
                                          std::optional<std::uint64_t> latency_ms);

// The input and output token counts of the innermost "finalResponse" of a chain, or, for a turn
// the capability selection answered itself, of the selection's content-model receipt; nothing
// unless both are non-negative integers.
std::optional<std::pair<std::uint64_t, std::uint64_t>> completion_token_evidence(
    const foundation::Json& receipt);

// The receipt of a local or cloud route (nothing for deterministic and clarify routes, without a
// receipt value, or for the cloud without a configured cloud model).
std::optional<ContentModelReceipt> planning_content_model_receipt(
    routing::ReasoningRoute route, const ResolvedModels& models,
    std::optional<foundation::Json> receipt);

// {executionKind, providerId, modelId} of the answering model, or null.
foundation::Json streaming_model_provenance(routing::ReasoningRoute route,
                                            const ResolvedModels& models);

struct StructuredContractDigests {
  std::string contract_digest;  // of the exact contract text
  std::string schema_digest;    // of its "outputSchema", or of "missing_output_schema"
};

StructuredContractDigests structured_contract_digests(std::string_view contract_text);

// One success receipt from two: the earlier reductions, then the newer ones at new schema paths.
// Errors: "terminal or breached delivery receipts cannot be merged as success", "the merged
// success delivery receipt is invalid".
std::expected<DeliverableReductionReceiptV1, std::string_view> merge_success_delivery_receipts(
    const DeliverableReductionReceiptV1& earlier, const DeliverableReductionReceiptV1& newer);

// Error "turn_content_model_locus_mismatch" (stage "synthesis") unless the receipt's kind fits
// the plan's target; a deterministic plan admits no receipt (`kind` absent).
std::expected<void, ChatTurnError> validate_content_model_locus(
    routing::ContentModelTarget target, std::optional<ContentModelKind> kind,
    bool has_provider_id, std::string_view turn_id);

// Checks every native receipt against the plan's execution bindings, reasoning target and
// provider availability. Errors (stage "native_execution"): "turn_execution_locus_unbound",
// "turn_execution_locus_mismatch", "turn_native_receipt_reasoning_locus_mismatch".
std::expected<void, ChatTurnError> validate_native_receipt_loci(
    const routing::TurnPlan& plan, std::span<const execution::receipts::NativeReceipt> receipts,
    std::string_view turn_id);

// Replaces `evidence` by {"finalResponse": evidence, key: value}.
void append_content_model_receipt_evidence(foundation::Json& evidence, std::string_view key,
                                           foundation::Json value);

}  // namespace vask::turns::answers
