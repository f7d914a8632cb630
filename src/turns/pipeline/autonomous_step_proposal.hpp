// The loop's step proposal: for each step it picks the contract the step needs (the first step's
// handler contract, a continuation, the next explicit tag, or, once every offered tool ran, a
// final answer, a compact selection or a research synthesis), asks the turn's content model for
// one structured reply, and turns the reply into tool calls, a final answer or a hand-over to the
// pipeline's own synthesis.
//
// Thread safety: one proposer per turn, called on the loop's thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/autonomous_loop.hpp"
#include "turns/pipeline/autonomous_step_context.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::pipeline {

// The step contracts and the proposal parsers, owned by capability selection.
class AutonomousStepContracts {
 public:
  struct FirstStep {
    foundation::Json contract;
    std::string instructions;
    std::string parse_stage;  // e.g. "registered_standard"
  };
  virtual ~AutonomousStepContracts() = default;
  // The first step's contract, instructions and parse profile for the turn's handler class.
  virtual tool_proposals::ToolProposalResult<FirstStep> first_step(
      std::span<const AutonomousMessage> messages) = 0;
  // A later step's tool-proposal-only contract over `base`.
  virtual foundation::Json continuation(const foundation::Json& base,
                                        std::span<const AutonomousMessage> messages) = 0;
  // `contract` narrowed to one tool. Errors: the builder's text.
  virtual std::expected<foundation::Json, std::string> project_to_one_capability(
      foundation::Json contract, std::string_view capability_id) = 0;
  // The continuation that admits the next tool proposal or the final answer.
  virtual foundation::Json tagged_continuation(
      foundation::Json contract, std::span<const AutonomousMessage> messages,
      const std::optional<answers::ResponseShapeV1>& shape) = 0;
  // Reads `text` under the parse profile `parse_stage` for the step's tools.
  virtual tool_proposals::ToolProposalParseAttemptV2 parse_tool_proposals(
      std::string_view parse_stage, std::string_view text,
      std::span<const std::string> capability_ids,
      const std::optional<std::string>& structured_output_ref) = 0;
  // The research plan of `text` in its query coverage repair normal form. Errors: the parser's.
  virtual tool_proposals::ToolProposalResult<execution::web::planner::ResearchPlan>
  recover_research_plan(std::string_view text, std::span<const std::string> capability_ids) = 0;
  // `text` read as the answer to the query coverage repair contract of `frozen`.
  virtual tool_proposals::ToolProposalParseAttemptV2 parse_query_coverage_repair(
      std::string_view text, const execution::web::planner::ResearchPlan& frozen,
      std::span<const std::string> capability_ids) = 0;
};

struct AutonomousStepProposalInputs {
  AutonomousTurnInputs& turn;
  AutonomousStepContracts& contracts;
  foundation::Json base_tool_contract;  // every later step starts from it
  std::string attempt_prefix;
  std::uint32_t tool_output_tokens = 0;  // first step; later steps use the answer tokens
  bool office_deliverable = false;       // every accepted capability is an Office export
  bool cloud_route = false;
  bool retrieval_synthesis = false;  // hand a completed retrieval to the pipeline's synthesis
  bool offers_public_research = false;  // the accepted capabilities hold "web.public.research"
  std::optional<std::vector<std::string>> explicit_tag_sequence = std::nullopt;
  std::optional<answers::ResponseShapeV1> response_shape = std::nullopt;
  // The atomic start's proposal, answered on step 1 without a model call.
  std::optional<tool_proposals::CapabilityToolProposal> seeded_proposal = std::nullopt;
};

// propose_step of the loop. Errors: "turn_start_envelope_invalid",
// "turn_research_initial_contract_invalid", "turn_explicit_tag_continuation_invalid",
// "turn_research_semantic_evidence_invalid" at "synthesis", "turn_tool_contract_invalid", the
// first-step builder's through the tool proposal codes, the model call's, the reply handlers'.
std::expected<AutonomousStepOutcome, ChatTurnError> propose_autonomous_step(
    AutonomousStepProposalInputs& inputs, std::span<const AutonomousMessage> messages,
    std::size_t step);

}  // namespace vask::turns::pipeline
