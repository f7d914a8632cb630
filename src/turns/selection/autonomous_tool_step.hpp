// The exchange of one step of the autonomous tool loop: the contract shown to the content model
// (derived from the turn's tool proposal contract), the instruction beside it, the parser that
// reads the answer back into proposals, the narrowing of a contract to one capability, and the
// digest that keys an accepted proposal. Pure functions of their inputs.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"
#include "turns/selection/turn_capability_scope.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"
#include "turns/tool_proposals/tool_proposal_parse_attempt.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::selection {

inline constexpr std::size_t kAutonomousMaximumSteps = 8;
inline constexpr std::size_t kAutonomousMaximumCalls = 8;

enum class AutonomousMessageRole { system, user, assistant, tool };

constexpr auto enum_texts(AutonomousMessageRole) {
  using enum AutonomousMessageRole;
  return std::to_array<foundation::EnumText<AutonomousMessageRole>>(
      {{system, "system"}, {user, "user"}, {assistant, "assistant"}, {tool, "tool"}});
}

// One message of the loop's transcript.
struct AutonomousMessage {
  AutonomousMessageRole role = AutonomousMessageRole::user;
  std::string content;

  friend bool operator==(const AutonomousMessage&, const AutonomousMessage&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = AutonomousMessage;
    return closed_record("AutonomousMessage", required(&T::role, "role"),
                         required(&T::content, "content"));
  }
};

// The parser of a step's answer; its name is reported as the parse stage of a parser fault.
enum class ToolProposalHandler {
  registered_standard,
  research_enrichment_delta,
  registered_executive_docx,
  registered_financial_xlsx,
  registered_apple_mail_draft,
};

std::string_view tool_proposal_handler_name(ToolProposalHandler handler);

struct ToolProposalStep {
  foundation::Json contract;
  std::string_view instruction;
  ToolProposalHandler handler = ToolProposalHandler::registered_standard;
};

// The instruction of every step after the first.
inline constexpr std::string_view kAutonomousNextStepInstruction =
    "Use the tool-role results and any mid-flight correction to return the next required "
    "schema-bound tool proposal. Do not return a final response until the runtime presents the "
    "final-response-only contract.";

// A copy of `contract` with the messages, 8 steps, 8 calls per tool, at least one proposal, the
// one-proposal-per-tool instruction replaced by the next-runnable-call one, and, when asked, the
// output schema offered beside a final-response schema. Never fails.
foundation::Json autonomous_tool_step_contract(const foundation::Json& contract,
                                               std::span<const AutonomousMessage> messages,
                                               bool final_response);

// The first step's contract, instruction and parser for the accepted set's handler class. Errors:
// those of the workbook and mail-draft content contract builders.
tool_proposals::ToolProposalResult<ToolProposalStep> tool_proposal_step_for_handler(
    RuntimeCapabilityHandler handler, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, const foundation::Json& tool_contract,
    std::span<const AutonomousMessage> messages);

// The contract narrowed to the one tool, proposal alternative and example of `capability_id`,
// with exactly one proposal. Errors: one of ten fixed messages.
std::expected<foundation::Json, std::string> project_tool_contract_to_one_capability(
    const foundation::Json& contract, std::string_view capability_id);

struct ToolProposalParseInputs {
  const routing::TurnExecutionContext& context;
  const routing::CapabilityManifest& manifest;
  const std::optional<foundation::Json>& trusted_local_mcp_catalog;
  const std::optional<foundation::Json>& research_plan;  // the turn's typed research plan
  std::optional<std::string_view> structured_output_source;
  const foundation::Clock& clock;
  const tool_proposals::DeliverableArgumentModels& models;
};

// The answer read by the handler's parser. The Word-export recovery and the research enrichment
// parser are not built yet: those handlers answer "resolver_unavailable" for their capability
// (the research handler without a plan answers "invalid_arguments").
tool_proposals::ToolProposalParseAttemptV2 parse_tool_proposals_for_handler(
    ToolProposalHandler handler, std::string_view answer, const ToolProposalParseInputs& inputs);

// SHA-256 hex of the compact JSON {"capabilityId", "arguments"} with the arguments' own order.
std::string capability_tool_proposal_digest(const tool_proposals::CapabilityToolProposal& proposal);

}  // namespace vask::turns::selection
