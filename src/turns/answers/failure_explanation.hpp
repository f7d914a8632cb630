// The honest account of a turn that could not deliver: the "vask.delivery_failure_explanation.v1"
// contract (task, verified tool results, completed effects, delivery receipt, coded failure), the
// verified public sources whose findings may be salvaged, and the rendering of the model's answer,
// in which every web link must be one of those verified sources shown with its own title.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "foundation/json.hpp"
#include "foundation/record_enum.hpp"
#include "turns/answers/autonomous_final_response.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/completed_effects.hpp"
#include "turns/delivery_contract.hpp"

namespace vask::turns::answers {

// Why the autonomous tool loop stopped without an answer.
enum class AutonomousFailureOrigin : std::uint8_t {
  model, tool, empty_tool_call_batch, empty_final_response, step_limit,
};

constexpr auto enum_texts(AutonomousFailureOrigin) {
  using enum AutonomousFailureOrigin;
  return std::to_array<foundation::EnumText<AutonomousFailureOrigin>>(
      {{model, "model"},
       {tool, "tool"},
       {empty_tool_call_batch, "empty_tool_call_batch"},
       {empty_final_response, "empty_final_response"},
       {step_limit, "step_limit"}});
}

// {title, canonicalUrl, excerpt} of each distinct http(s) source of the retrieval and research
// results among `tool_results` ({capabilityId, result}), the first title per URL, by URL order.
foundation::Json verified_failure_explanation_sources(
    std::span<const foundation::Json> tool_results);

foundation::Json require_failure_explanation_contract(
    std::string_view original_task, std::span<const foundation::Json> tool_results,
    const CompletedEffectSetV1& completed_effects,
    const DeliverableReductionReceiptV1& delivery_receipt, AutonomousFailureOrigin origin,
    const ChatTurnError& failure);

// The findings as Markdown lines citing their verified source ("finding [title](<url>)"),
// followed by finalResponse. Every web link of finalResponse (inline, autolink or bare) must be
// a cited source, also when there are no verified sources. Errors: one static message each.
std::expected<std::string, std::string_view> render_failure_explanation_response(
    const AutonomousFinalModelOutput& answer, std::span<const foundation::Json> tool_results);

}  // namespace vask::turns::answers
