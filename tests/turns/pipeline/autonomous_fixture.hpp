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
