#include "turns/pipeline/start_envelope.hpp"

#include <algorithm>
#include <utility>

#include "turns/pipeline/explicit_tag_binding.hpp"

namespace vask::turns::pipeline {
namespace {

std::unexpected<ChatTurnError> invalid(std::string_view turn_id, std::string_view message) {
  return std::unexpected(
      ChatTurnError::make("turn_start_envelope_invalid", "routing", turn_id, message));
}

bool answers_without_tools(const StartEnvelopeFacts& facts) {
  using routing::TurnOutputKind;
  const auto kind = facts.plan.output_kind;
  return facts.plan.required_capability_ids.empty() &&
         (kind == TurnOutputKind::conversational_prose ||
          kind == TurnOutputKind::rendered_structured_text) &&
         (!facts.has_image_attachment ||
          facts.target == routing::RoutingTarget::configured_cloud);
}

// The one capability whose model-written arguments start the turn, if any.
std::optional<std::string> atomic_capability(const StartEnvelopeFacts& facts) {
  const auto& required = facts.plan.required_capability_ids;
  if (facts.tags) return primary_tag_capability(*facts.tags, required);
  if (required.size() == 1 && facts.start.initial_proposal_arguments) return required.front();
  return std::nullopt;
}

}  // namespace

std::expected<TurnLoopStart, ChatTurnError> check_start_envelope(const StartEnvelopeFacts& facts,
                                                                 bool has_planning_receipt,
                                                                 std::string_view turn_id) {
  TurnLoopStart loop;
  loop.response_shape = facts.start.selection.response_shape;
  if (facts.tags) {
    auto sequence = tag_capability_list(*facts.tags, facts.plan.required_capability_ids);
    if (!sequence.empty()) loop.explicit_tag_sequence = std::move(sequence);
    const auto& tags = facts.tags->binding.tags;
    loop.diagnose_bound =
        std::ranges::find(tags, explicit_tags::ExplicitTagId::diagnose) != tags.end();
  }
  if (!has_planning_receipt) return loop;

  const auto& proposal = facts.start.initial_proposal_arguments;
  const bool answered = facts.start.final_response.has_value();
  if (answers_without_tools(facts)) {
    if (!answered || proposal) {
      return invalid(turn_id,
                     "an atomic no-tool turn requires one model-authored finalResponse and no "
                     "initialProposal");
    }
    return loop;
  }
  if (auto capability = atomic_capability(facts)) {
    if (!proposal || answered) {
      return invalid(turn_id, "an atomic tool turn requires one model-authored initialProposal");
    }
    loop.atomic_start = tool_proposals::CapabilityToolProposal{std::move(*capability), *proposal};
    return loop;
  }
  if (proposal) {
    return invalid(turn_id, "an initialProposal is valid only for one accepted atomic capability");
  }
  return loop;
}

}  // namespace vask::turns::pipeline
