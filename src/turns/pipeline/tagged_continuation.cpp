#include "turns/pipeline/tagged_continuation.hpp"

#include <utility>

#include "turns/answers/autonomous_final_response.hpp"

namespace vask::turns::pipeline {

using foundation::Json;

Json tagged_continuation_contract(const Json& contract,
                                  std::span<const selection::AutonomousMessage> messages,
                                  const std::optional<answers::ResponseShapeV1>& shape) {
  Json step = selection::autonomous_tool_step_contract(contract, messages, true);
  const Json final_contract = answers::require_autonomous_final_response(step, false, shape);
  auto& alternatives = step["outputSchema"]["oneOf"];
  if (alternatives.is_array() && alternatives.size() == 2) {
    alternatives[1] = final_contract.at("outputSchema");
  }
  auto& instructions = step["instructions"];
  if (!instructions.is_array()) instructions = Json::array();
  const auto final_instructions = final_contract.find("instructions");
  if (final_instructions != final_contract.end() && final_instructions->is_array()) {
    for (std::size_t i = 1; i < final_instructions->size(); ++i) {
      instructions.push_back((*final_instructions)[i]);
    }
  }
  instructions.push_back(
      "Tool success does not by itself complete the user's request. For lists, use returned "
      "subject, sender, date, snippet and labels directly when sufficient. When substantive "
      "content is missing, use an available detail read within this turn before answering. "
      "Internal IDs are references, never a substitute for requested content. Do not defer "
      "required work to suggestion chips. Distinguish a returned-page unread count from a mailbox "
      "total; resultSizeEstimate is only an estimate. Preserve the user's language.");
  instructions.push_back(
      "Observe the actual tool results. If the original request still requires work, propose the "
      "next tool call within the selected capabilities, including another call to the same "
      "capability when necessary. Otherwise return the final response grounded in those results. "
      "Never repeat a completed effect merely to confirm it.");
  if (const auto found = final_contract.find("responseShape"); found != final_contract.end()) {
    step["responseShape"] = *found;
  }
  return step;
}

}  // namespace vask::turns::pipeline
