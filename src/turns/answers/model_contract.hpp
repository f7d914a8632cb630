// The answer contract of the content model: one JSON object, written compact, that becomes the
// system message of an answer synthesis. A structured text request gets the small
// "vask.structured_text_synthesis.v1" form; every other turn the "vask.direct_answer.v1" form with
// the request, the web context, today's UTC date, the context segments, the receipts compacted for
// the model, the tool results, the workflow report and the instructions that fit the turn.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "execution/receipts/native_receipt.hpp"
#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "routing/execution_context.hpp"
#include "turns/answers/evidence_projections.hpp"

namespace vask::turns::answers {

// Identifiers of the context segments the contract reads.
inline constexpr std::string_view kStructuredTextSegmentId = "response-format:structured-text";
inline constexpr std::string_view kEmailDraftSegmentId = "response-format:email-draft";
inline constexpr std::string_view kTrustedFactsSegmentId = "trusted-facts:v1";
inline constexpr std::string_view kPresentedSelectionSegmentId =
    "resolved-presented-selection-option:v1";
inline constexpr std::string_view kAmbientModInstructionsSegmentId = "ambient-mod-instructions";

struct ModelContractInputs {
  const routing::TurnExecutionContext& context;
  std::span<const execution::receipts::NativeReceipt> native_receipts;
  std::span<const foundation::Json> tool_results;  // each already projected for the model
  const foundation::Json* workflow_execution = nullptr;  // the report's JSON form, if any
};

// The contract as compact JSON text. Never fails: segments that are not JSON and retrieval results
// of unexpected shape only change which members and instructions appear. A retrieved page's text
// longer than kEvidenceByteBudget enters as its head (bounded_page_text). The date is that of
// `clock` in UTC.
std::string model_contract(const ModelContractInputs& inputs,
                           const EvidenceProjections& projections,
                           const foundation::Clock& clock);

}  // namespace vask::turns::answers
