// What a model-written turn start may carry once its plan is known: a direct answer for a turn
// that needs no tool, the first call's arguments for a turn bound to one capability, neither
// otherwise. A checked start also says how the tool loop begins for a tagged turn.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explicit_tags/resolved_explicit_tags.hpp"
#include "routing/routed_turn.hpp"
#include "routing/turn_plan.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/selection/model_turn_start.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::pipeline {

// How the tool loop of a planned turn begins.
struct TurnLoopStart {
  // The model-written first call of an atomic tool turn, run without asking the model again.
  std::optional<tool_proposals::CapabilityToolProposal> atomic_start;
  // The capabilities the explicit tags ask for, in the order they must run; tagged turns only.
  std::optional<std::vector<std::string>> explicit_tag_sequence;
  bool diagnose_bound = false;  // the user tagged the turn for diagnosis
  // The shape the selection asked of the answer, kept by the loop's continuations.
  std::optional<answers::ResponseShapeV1> response_shape;
};

struct StartEnvelopeFacts {
  const selection::ModelTurnStart& start;
  const routing::TurnPlan& plan;
  const std::optional<explicit_tags::ResolvedExplicitTags>& tags;
  routing::RoutingTarget target;
  bool has_image_attachment = false;
};

// Checks the start of a turn that has a planning receipt against its plan and returns how its
// loop begins; a start without a receipt is not checked. Errors: "turn_start_envelope_invalid" at
// "routing".
std::expected<TurnLoopStart, ChatTurnError> check_start_envelope(const StartEnvelopeFacts& facts,
                                                                 bool has_planning_receipt,
                                                                 std::string_view turn_id);

}  // namespace vask::turns::pipeline
