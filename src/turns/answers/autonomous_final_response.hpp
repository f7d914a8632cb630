// The final answer of the autonomous tool loop: the "vask.autonomous_final_response.v2" contract
// built from the loop's step request, and the reader of the model's typed answer (also used for
// the failure explanation).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "turns/answers/response_shape.hpp"

namespace vask::turns::answers {

enum class AutonomousFinalEvidenceDisposition : std::uint8_t { complete, limited, not_applicable };

constexpr auto enum_texts(AutonomousFinalEvidenceDisposition) {
  using enum AutonomousFinalEvidenceDisposition;
  return std::to_array<foundation::EnumText<AutonomousFinalEvidenceDisposition>>(
      {{complete, "complete"}, {limited, "limited"}, {not_applicable, "not_applicable"}});
}

// One salvaged finding of a failure explanation: the model's summary of one verified source.
struct FailureExplanationFindingV1 {
  std::string finding;
  std::string source_url;

  friend bool operator==(const FailureExplanationFindingV1&,
                         const FailureExplanationFindingV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FailureExplanationFindingV1;
    return closed_record("FailureExplanationFindingV1", required(&T::finding, "finding"),
                         required(&T::source_url, "sourceUrl"));
  }
};

struct AutonomousFinalModelOutput {
  std::string final_response;
  std::optional<foundation::Json> follow_up_suggestions;  // kept unread
  AutonomousFinalEvidenceDisposition evidence_disposition =
      AutonomousFinalEvidenceDisposition::complete;
  std::optional<std::vector<FailureExplanationFindingV1>> salvaged_findings;
  std::optional<ResponseShapeEvidenceV1> response_shape_evidence;

  friend bool operator==(const AutonomousFinalModelOutput&,
                         const AutonomousFinalModelOutput&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AutonomousFinalModelOutput;
    return closed_record(
        "AutonomousFinalModelOutput", required(&T::final_response, "finalResponse"),
        optional(&T::follow_up_suggestions, "followUpSuggestions"),
        required(&T::evidence_disposition, "evidenceDisposition"),
        optional(&T::salvaged_findings, "salvagedFindings").position_may_be_missing(),
        optional(&T::response_shape_evidence, "responseShapeEvidence").position_may_be_missing());
  }
};

// The output schema of the final answer: finalResponse and evidenceDisposition.
foundation::Json autonomous_final_response_schema();

// The contract for the final answer. `step_request` supplies "autonomousMessages",
// "personalContext" and "recentConversation"; `ends_loop` is set when the loop itself ends (clear
// when a tagged continuation embeds the final answer).
foundation::Json require_autonomous_final_response(foundation::Json step_request, bool ends_loop,
                                                   const std::optional<ResponseShapeV1>& shape);

// Reads the model's answer (plain or in a ``` or ```json fence) with finalResponse trimmed.
// Errors: "the final answer JSON fence is incomplete", "the final answer is not the required JSON
// object", "the finalResponse text violates its structural bounds".
std::expected<AutonomousFinalModelOutput, std::string_view> parse_autonomous_final_response(
    std::string_view answer);

// Whether `text` holds a control character: below 32 other than tab, line feed and carriage
// return, or 127 to 159.
bool has_disallowed_control_character(std::string_view text);

}  // namespace vask::turns::answers
