#include "routing/decision_validation.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include "foundation/digest.hpp"
#include "routing/internal/value_rules.hpp"
#include "routing/turn_snapshot.hpp"

namespace vask::routing {
namespace {

constexpr std::size_t kListBound = 16;
constexpr std::size_t kSpanBound = 8;
constexpr std::size_t kGoalIdBytes = 48;
constexpr std::size_t kSummaryBytes = 512;
constexpr std::size_t kCodeBytes = 80;
constexpr std::string_view kVisibleBrowserCapability = "browser.visible.navigate";

std::unexpected<foundation::Error> invalid(std::string message) {
  return foundation::fail(std::string(kTurnDecisionInvalid), std::move(message));
}

std::unexpected<foundation::Error> out_of_bounds() {
  return invalid("routing decision arrays or strings exceed the permanent contract bounds");
}

bool is_machine_alphabet(std::string_view text) {
  for (const char c : text) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '_' || c == ':' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

bool is_continuation_byte(std::string_view prompt, std::uint64_t offset) {
  const auto byte = static_cast<unsigned char>(prompt[static_cast<std::size_t>(offset)]);
  return byte >= 0x80 && byte <= 0xBF;
}

bool is_boundary(std::string_view prompt, std::uint64_t offset) {
  return offset == 0 || offset == prompt.size() || !is_continuation_byte(prompt, offset);
}

}  // namespace

foundation::Status validate_spans(std::string_view prompt, const std::vector<SourceSpan>& spans) {
  if (spans.size() > kSpanBound) return out_of_bounds();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const SourceSpan& span = spans[i];
    const bool inside = span.start_utf8 < span.end_utf8 && span.end_utf8 <= prompt.size() &&
                        is_boundary(prompt, span.start_utf8) && is_boundary(prompt, span.end_utf8);
    const bool ordered = i == 0 || span.start_utf8 >= spans[i - 1].end_utf8;
    if (!inside || !ordered) return invalid("source span is outside the user-authored prompt");
  }
  return {};
}

foundation::Status validate_observation_codes(const std::vector<std::string>& codes) {
  std::set<std::string, std::less<>> seen;
  for (const std::string& code : codes) {
    if (code.empty() || code.size() > kCodeBytes || !is_machine_alphabet(code) ||
        !seen.insert(code).second) {
      return invalid("ambiguity and risk observation codes must be unique bounded machine values");
    }
  }
  return {};
}

foundation::Status validate_turn_decision(const TurnSnapshot& snapshot,
                                          const TurnDecision& decision) {
  if (auto ok = validate_turn_snapshot(snapshot); !ok) {
    return invalid("trusted turn snapshot is invalid: " + ok.error().message);
  }
  if (snapshot.schema_version != 1 || decision.schema_version != 1) {
    return invalid("routing schema version is unsupported");
  }
  if (decision.turn_id != snapshot.turn_id) {
    return invalid("decision turn does not match its trusted snapshot");
  }
  if (is_blank(snapshot.user_prompt)) return invalid("the trusted user prompt is empty");
  if ((decision.reasoning_route == ReasoningRoute::clarify) !=
      (decision.mode == TurnMode::clarification)) {
    return invalid("clarification route and mode must be selected together");
  }
  if (decision.reasoning_route == ReasoningRoute::deterministic &&
      decision.mode == TurnMode::conversation) {
    return invalid("conversation mode requires a content-model route");
  }
  if (is_blank(decision.router_model_id) || !is_lower_hex_digest(decision.router_manifest_digest)) {
    return invalid("router model identity or manifest digest is invalid");
  }

  const std::size_t capability_count = decision.proposed_capabilities.size();
  switch (decision.mode) {
    case TurnMode::conversation:
      if (capability_count != 0) {
        return invalid("conversation mode cannot propose executable capabilities");
      }
      break;
    case TurnMode::tool:
    case TurnMode::workflow:
    case TurnMode::mixed:
      if (capability_count == 0) {
        return invalid("tool, workflow, and mixed modes require at least one capability");
      }
      break;
    case TurnMode::clarification:
      if (capability_count != 0 || decision.ambiguities.empty()) {
        return invalid("clarification mode requires ambiguities and cannot propose capabilities");
      }
      break;
  }

  bool proposes_browser = false;
  for (const ProposedCapability& capability : decision.proposed_capabilities) {
    if (capability.capability_id == kVisibleBrowserCapability) proposes_browser = true;
  }
  const auto conversation_claim = [] {
    return invalid("conversation mode cannot claim fresh retrieval or a visible browser");
  };
  if (decision.requires_visible_browser) {
    if (!proposes_browser) {
      return invalid("visible browser requirement must propose the visible browser capability");
    }
    if (decision.mode == TurnMode::conversation) return conversation_claim();
  } else {
    if (proposes_browser) {
      return invalid("the visible browser capability requires the visible browser flag");
    }
    if (decision.mode == TurnMode::conversation && decision.requires_fresh_information) {
      return conversation_claim();
    }
  }

  if (decision.normalized_goals.empty()) {
    return invalid("a routing decision must contain at least one normalized goal");
  }
  if (decision.normalized_goals.size() > kListBound || capability_count > kListBound ||
      decision.non_command_mentions.size() > kListBound ||
      decision.ambiguities.size() > kListBound || decision.risk_signals.size() > kListBound) {
    return out_of_bounds();
  }
  std::set<std::string, std::less<>> goal_ids;
  for (const NormalizedGoal& goal : decision.normalized_goals) {
    if (!goal_ids.insert(goal.goal_id).second) return invalid("goal identifiers must be unique");
  }

  const std::string_view prompt = snapshot.user_prompt;
  std::map<std::string, const std::vector<SourceSpan>*, std::less<>> goal_spans;
  for (const NormalizedGoal& goal : decision.normalized_goals) {
    if (goal.goal_id.size() > kGoalIdBytes || goal.summary.size() > kSummaryBytes) {
      return out_of_bounds();
    }
    if (goal.goal_id.empty() || !is_machine_alphabet(goal.goal_id) || is_blank(goal.summary) ||
        has_control_character(goal.summary) || goal.source_spans.empty()) {
      return invalid("goal " + goal.goal_id + " is not traceable to the user's words");
    }
    if (auto ok = validate_spans(prompt, goal.source_spans); !ok) return ok;
    goal_spans[goal.goal_id] = &goal.source_spans;
  }
  if (auto ok = validate_spans(prompt, decision.non_command_mentions); !ok) return ok;

  for (const ProposedCapability& capability : decision.proposed_capabilities) {
    const auto goal = goal_spans.find(capability.goal_id);
    if (goal == goal_spans.end()) {
      return invalid("capability proposal references unknown goal " + capability.goal_id);
    }
    if (capability.source_spans.empty()) {
      return invalid("capability " + capability.capability_id +
                     " is not traceable to the user's words");
    }
    if (auto ok = validate_spans(prompt, capability.source_spans); !ok) return ok;
    for (const SourceSpan& span : capability.source_spans) {
      bool contained = false;
      for (const SourceSpan& outer : *goal->second) {
        if (outer.start_utf8 <= span.start_utf8 && span.end_utf8 <= outer.end_utf8) {
          contained = true;
        }
      }
      if (!contained) {
        return invalid("capability " + capability.capability_id +
                       " has a source span outside its bound goal");
      }
    }
  }
  if (auto ok = validate_observation_codes(decision.ambiguities); !ok) return ok;
  return validate_observation_codes(decision.risk_signals);
}

foundation::Result<std::string> turn_decision_digest(const TurnDecision& decision) {
  return foundation::sha256_hex(turn_decision_text(decision));
}

}  // namespace vask::routing
