// Shared pieces of the autonomous loop's tests: a scripted answer model, the turn's slots, and an
// activity log read back as events.
#pragma once

#include <deque>
#include <expected>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/json_reader.hpp"
#include "launch/activity_logger.hpp"
#include "support/temp_dir.hpp"
#include "turns/pipeline/autonomous_slots.hpp"
#include "turns/pipeline/autonomous_step_context.hpp"
#include "turns/pipeline/tool_proposal_attempt.hpp"

namespace vask::turns::pipeline::testing {

// Answers each call with the next scripted reply (its diagnostics name the call's label) and
// records every request. Running out of replies is a test failure.
class ScriptedCompleter : public ContentModelAttempts {
 public:
  std::expected<ToolProposalAttemptReply, ChatTurnError> complete_tool_proposal_attempt(
      ToolProposalAttempt request) override {
    requests.push_back(request);
    if (replies.empty()) {
      ADD_FAILURE() << "unexpected model call " << request.label;
      return std::unexpected(ChatTurnError::make("test_no_reply", "tool_proposal", "t", "none"));
    }
    auto reply = std::move(replies.front());
    replies.pop_front();
    if (!reply) return std::unexpected(std::move(reply.error()));
    return ToolProposalAttemptReply{std::move(*reply),
                                    foundation::Json{{"call", request.label}}};
  }

  void answer(std::string text) { replies.emplace_back(std::move(text)); }
  void fail(ChatTurnError error) { replies.emplace_back(std::unexpected(std::move(error))); }

  std::deque<std::expected<std::string, ChatTurnError>> replies;
  std::vector<ToolProposalAttempt> requests;
};

// Scripted research-evidence validators: each reply text maps to a verdict.
class ScriptedResearchEvidence : public ResearchEvidenceReplies {
 public:
  std::expected<foundation::Json, std::string> compact_selection_contract(
      foundation::Json contract, const foundation::Json&, bool refinement_permitted,
      const std::optional<answers::ResponseShapeV1>&) override {
    contract["contract"] = "vask.public_answer_disposition.v1";
    contract["refinementPermitted"] = refinement_permitted;
    return contract;
  }
  std::expected<foundation::Json, std::string> research_final_contract(
      foundation::Json contract, const foundation::Json&, const foundation::Json&,
      const std::optional<answers::ResponseShapeV1>&) override {
    contract["contract"] = "vask.research_semantic_synthesis.v2";
    return contract;
  }
  CompactSelectionVerdict parse_and_validate_compact_selection_response(
      std::string_view reply, const foundation::Json&, bool refinement_permitted) override {
    permitted.push_back(refinement_permitted);
    if (reply == "refine") return CompactSearchRefinement{"quiet cafes near the station"};
    if (reply == "answer") return CompactSelectionAnswer{"Two cafes fit.", std::nullopt, {}, {}};
    return CompactSelectionRejection{"selectedResultIds names an unknown result"};
  }
  std::expected<std::string, std::string> render_compact_selection_response(
      const CompactSelectionAnswer& answer) override {
    return answer.text + "\n- [Cafe A](https://a.example/)";
  }
  std::expected<ResearchSynthesisAnswer, std::string> parse_and_validate_research_semantic_response(
      std::string_view reply, const foundation::Json&, const foundation::Json&) override {
    if (reply.starts_with("valid")) return ResearchSynthesisAnswer{"Prices rose.", {}, {}};
    return std::unexpected(std::string("claim c1 has no accepted evidence"));
  }
  std::vector<bool> permitted;
};

struct AutonomousFixture {
  AutonomousFixture() {
    launch::ActivityLogSettings settings;
    settings.data_root = folder.path();
    settings.threshold = launch::ActivityLogLevel::debug;
    logger = launch::ActivityLogger::create(std::move(settings));
  }

  // Every event written so far, as {level, event, fields}.
  std::vector<foundation::Json> events() const {
    std::vector<foundation::Json> read;
    std::ifstream log(logger->current_log_path());
    for (std::string line; std::getline(log, line);) {
      read.push_back(*foundation::read_json(line));
    }
    return read;
  }

  std::vector<foundation::Json> events_named(std::string_view name) const {
    std::vector<foundation::Json> named;
    for (auto& event : events()) {
      if (event["event"] == name) named.push_back(event);
    }
    return named;
  }

  std::vector<foundation::Json> model_receipts() { return **slots.model_receipts.lock(); }

  test_support::TempDir folder;
  std::shared_ptr<launch::ActivityLogger> logger;
  runtime::TurnCollections collections;
  AutonomousTurnSlots slots{collections};
  ScriptedCompleter completer;
};

}  // namespace vask::turns::pipeline::testing
