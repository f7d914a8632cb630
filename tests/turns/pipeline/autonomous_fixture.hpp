// Shared pieces of the autonomous loop's tests: a scripted answer model, the turn's slots, and an
// activity log read back as events.
#pragma once

#include <deque>
#include <expected>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "launch/activity_logger.hpp"
#include "support/temp_dir.hpp"
#include "turns/pipeline/autonomous_slots.hpp"
#include "turns/pipeline/autonomous_step_context.hpp"
#include "turns/pipeline/autonomous_step_execution.hpp"
#include "turns/pipeline/autonomous_step_proposal.hpp"
#include "turns/pipeline/tool_proposal_attempt.hpp"

namespace vask::turns::pipeline::testing {

using foundation::Json;

// Answers each call with the next scripted reply (its diagnostics name the call's label) and
// records every request. Running out of replies is a test failure.
class ScriptedCompleter : public ContentModelAttempts {
 public:
  std::expected<ToolProposalAttemptReply, ChatTurnError> complete_tool_proposal_attempt(
      ToolProposalAttempt request) override {
    requests.push_back(request);
    if (on_request) on_request(request);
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
  // Runs as each request arrives, before its reply is taken: a reply may depend on the request.
  std::function<void(const ToolProposalAttempt&)> on_request;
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

inline foundation::Json tool_contract(std::vector<std::string> ids) {
  foundation::Json tools = foundation::Json::array();
  for (auto& id : ids) tools.push_back(foundation::Json{{"capabilityId", id}, {"argumentsSchema", foundation::Json::object()}});
  return foundation::Json{{"contract", "vask.model_tool_contract.v1"},
              {"tools", tools},
              {"instructions", foundation::Json::array({"Propose tools."})},
              {"outputSchema", foundation::Json{{"type", "object"}}}};
}

// Contracts marked by name; replies read from a script ("files.list" names a one-call batch).
class ScriptedContracts : public AutonomousStepContracts {
 public:
  tool_proposals::ToolProposalResult<FirstStep> first_step(
      std::span<const AutonomousMessage>) override {
    return FirstStep{tool_contract({"files.list", "files.read"}), "first step", "registered_standard"};
  }
  foundation::Json continuation(const Json& base, std::span<const AutonomousMessage> messages) override {
    foundation::Json contract = base;
    contract["autonomousMessages"] = messages.size();
    return contract;
  }
  std::expected<Json, std::string> project_to_one_capability(foundation::Json contract,
                                                             std::string_view id) override {
    contract["tools"] = foundation::Json::array({Json{{"capabilityId", id}}});
    return contract;
  }
  foundation::Json tagged_continuation(foundation::Json contract, std::span<const AutonomousMessage>,
                           const std::optional<answers::ResponseShapeV1>&) override {
    contract["contract"] = "tagged_continuation";
    return contract;
  }
  tool_proposals::ToolProposalParseAttemptV2 parse_tool_proposals(std::string_view stage, std::string_view text,
                                                  std::span<const std::string> ids,
                                                  const std::optional<std::string>&) override {
    offered.emplace_back(ids.begin(), ids.end());
    stages.emplace_back(stage);
    tool_proposals::ToolProposalParseAttemptV2 attempt;
    const auto json = foundation::read_json(text);
    if (json && json->contains("proposals")) {
      tool_proposals::CapabilityToolProposalEnvelope envelope{1, "turn-3", {}};
      for (const auto& p : (*json)["proposals"]) {
        envelope.proposals.push_back({p["capabilityId"], p["arguments"]});
      }
      attempt.outcome = std::move(envelope);
    } else {
      attempt.outcome = std::unexpected(tool_proposals::ToolProposalError::invalid_output());
    }
    return attempt;
  }
  tool_proposals::ToolProposalResult<execution::web::planner::ResearchPlan> recover_research_plan(
      std::string_view, std::span<const std::string>) override {
    return std::unexpected(tool_proposals::ToolProposalError::invalid_output());
  }
  tool_proposals::ToolProposalParseAttemptV2 parse_query_coverage_repair(
      std::string_view, const execution::web::planner::ResearchPlan&,
      std::span<const std::string>) override {
    return {};
  }
  std::vector<std::vector<std::string>> offered;
  std::vector<std::string> stages;
};

// Resolves every call and answers it with a receipt of the chosen status and result.
class ScriptedPorts : public AutonomousStepExecutionPorts {
 public:
  tool_proposals::ToolProposalResult<tool_proposals::ResolvedToolProposal> resolve(
      tool_proposals::CapabilityToolProposal proposal, std::uint64_t number, const std::string& goal) override {
    resolved.push_back({proposal.capability_id, number, goal});
    if (refuse) return std::unexpected(*refuse);
    tool_proposals::ResolvedToolProposal request;
    request.effect.capability_id = proposal.capability_id;
    return request;
  }
  std::expected<ExecutedToolProposal, ChatTurnError> execute(
      tool_proposals::ResolvedToolProposal request) override {
    if (on_execute) on_execute();
    ExecutedToolProposal executed;
    executed.receipt.receipt_id = "receipt-" + std::to_string(resolved.size());
    executed.receipt.capability_id = request.effect.capability_id;
    executed.receipt.native_executor_id = "executor.files";
    executed.receipt.status = status;
    executed.receipt.failure_code = "files_partial";
    executed.native_result = result;
    return executed;
  }
  std::expected<void, ChatTurnError> record_verified_effects(
      const execution::receipts::NativeReceipt& receipt) override {
    recorded.push_back(receipt.receipt_id);
    return {};
  }
  struct Resolved {
    std::string capability;
    std::uint64_t number;
    std::string goal;
  };
  std::vector<Resolved> resolved;
  std::vector<std::string> recorded;
  std::optional<tool_proposals::ToolProposalError> refuse;
  std::function<void()> on_execute;
  execution::receipts::NativeReceiptStatus status = execution::receipts::NativeReceiptStatus::success;
  std::optional<foundation::Json> result = foundation::Json{{"entries", foundation::Json::array({"a.txt", "b.txt"})}};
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
