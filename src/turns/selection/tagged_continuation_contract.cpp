#include "turns/selection/tagged_continuation_contract.hpp"

#include <string_view>

#include "turns/answers/autonomous_final_response.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

constexpr std::string_view kUseToolResults =
    "Tool success does not by itself complete the user's request. For lists, use returned "
    "subject, sender, date, snippet and labels directly when sufficient. When substantive content "
    "is missing, use an available detail read within this turn before answering. Internal IDs are "
    "references, never a substitute for requested content. Do not defer required work to "
    "suggestion chips. Distinguish a returned-page unread count from a mailbox total; "
    "resultSizeEstimate is only an estimate. Preserve the user's language.";
constexpr std::string_view kObserveResults =
    "Observe the actual tool results. If the original request still requires work, propose the "
    "next tool call within the selected capabilities, including another call to the same "
    "capability when necessary. Otherwise return the final response grounded in those results. "
    "Never repeat a completed effect merely to confirm it.";

}  // namespace

Json tagged_continuation_contract(const Json& base_contract,
                                  std::span<const AutonomousMessage> messages,
                                  const std::optional<answers::ResponseShapeV1>& shape) {
  Json step = autonomous_tool_step_contract(base_contract, messages, true);
  const Json final_contract = answers::require_autonomous_final_response(step, false, shape);
  step["outputSchema"]["oneOf"][1] = final_contract.at("outputSchema");
  const Json& final_instructions = final_contract.at("instructions");
  for (std::size_t i = 1; i < final_instructions.size(); ++i) {
    step["instructions"].push_back(final_instructions[i]);
  }
  step["instructions"].push_back(kUseToolResults);
  step["instructions"].push_back(kObserveResults);
  if (const auto found = final_contract.find("responseShape"); found != final_contract.end()) {
    step["responseShape"] = *found;
  }
  return step;
}

}  // namespace vask::turns::selection
