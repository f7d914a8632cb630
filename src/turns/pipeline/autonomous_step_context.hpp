// What the reply handlers of one autonomous step read: the turn's fixed inputs (borrowed for the
// loop's run) and the parameters of the step's model call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "context_capacity/turn_token_budget.hpp"
#include "execution/web/planner/research_plan.hpp"
#include "execution/compilers/deliverable_requests/requested_office_structure.hpp"
#include "foundation/json.hpp"
#include "launch/activity_logger.hpp"
#include "routing/facts/presented_selection.hpp"
#include "routing/turn_plan.hpp"
#include "turns/answers/content_model_receipts.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/pipeline/tool_proposal_attempt.hpp"
#include "turns/pipeline/autonomous_slots.hpp"
#include "turns/tool_proposals/tool_proposal_parse_attempt.hpp"

namespace vask::turns::pipeline {

// The verdict of the research-evidence owner on a compact selection reply.
struct CompactSelectionAnswer {
  std::string text;  // the answer as authored, before native presentation
  std::optional<answers::ResponseShapeEvidenceV1> evidence;
  routing::facts::TrustedPresentedSelection presented_selection;
  foundation::Json authored;  // the validated reply, handed back for rendering
};
struct CompactSearchRefinement {
  std::string query;
};
struct CompactSelectionRejection {
  std::string diagnostic;
};
using CompactSelectionVerdict =
    std::variant<CompactSelectionAnswer, CompactSearchRefinement, CompactSelectionRejection>;

struct ResearchSynthesisAnswer {
  std::string text;
  std::optional<answers::ResponseShapeEvidenceV1> evidence;
  std::optional<routing::facts::TrustedPresentedSelection> presented_selection;
};

// The validators of replies grounded in public research evidence, owned by research evidence.
class ResearchEvidenceReplies {
 public:
  virtual ~ResearchEvidenceReplies() = default;
  // The step contracts of a turn whose tools are done: a compact selection over the bounded
  // results, or the synthesis of completed research. Errors: the builder's text.
  virtual std::expected<foundation::Json, std::string> compact_selection_contract(
      foundation::Json contract, const foundation::Json& authority, bool refinement_permitted,
      const std::optional<answers::ResponseShapeV1>& shape) = 0;
  virtual std::expected<foundation::Json, std::string> research_final_contract(
      foundation::Json contract, const foundation::Json& mapping, const foundation::Json& context,
      const std::optional<answers::ResponseShapeV1>& shape) = 0;
  virtual CompactSelectionVerdict parse_and_validate_compact_selection_response(
      std::string_view reply, const foundation::Json& authority, bool refinement_permitted) = 0;
  // The answer with each selected source's exact title and URL presented natively.
  virtual std::expected<std::string, std::string> render_compact_selection_response(
      const CompactSelectionAnswer& answer) = 0;
  // Errors: the validator's diagnostic.
  virtual std::expected<ResearchSynthesisAnswer, std::string>
  parse_and_validate_research_semantic_response(std::string_view reply,
                                                const foundation::Json& mapping,
                                                const foundation::Json& context) = 0;
};

// The turn's inputs, the same for every step.
struct AutonomousTurnInputs {
  std::string turn_id;
  std::string original_request;  // the execution context's "originalUserRequest"
  std::shared_ptr<launch::ActivityLogger> logger;
  ContentModelAttempts& model;
  AutonomousTurnSlots& slots;
  // The turn's accepted content model and its on-device context window.
  std::optional<routing::ContentModelTarget> target = std::nullopt;
  std::optional<std::uint32_t> context_limit = std::nullopt;
  bool tagged = false;  // the request carries an explicit-tag binding: record the tool path
  std::uint32_t answer_output_tokens = 0;
  // The file name and structure the user asked for, bound into an Office export proposal.
  std::optional<std::string> requested_filename = std::nullopt;
  std::optional<execution::compilers::RequestedOfficeStructureV1> requested_structure =
      std::nullopt;
  // Null until research evidence exists; its modes then answer a coded unavailable error.
  ResearchEvidenceReplies* research_evidence = nullptr;
};

// An attempt of the turn's content model, with the turn's target and context window.
ToolProposalAttempt turn_attempt(const AutonomousTurnInputs& inputs, std::string label,
                                 std::string contract, std::string_view instructions,
                                 context_capacity::LocalInferencePhase phase,
                                 std::uint32_t output_token_limit);

// One step's model call and how its reply is read.
struct AutonomousStepCall {
  std::size_t step = 1;
  std::string attempt_label;
  std::string contract_text;
  answers::StructuredContractDigests digests;
  std::string instructions;
  std::string parse_stage = "registered_standard";
  context_capacity::LocalInferencePhase phase = context_capacity::LocalInferencePhase::tool_proposal;
  std::uint32_t output_token_limit = 0;
  bool final_response_only = false;
  // The proposal parser of the step's parse profile.
  std::function<tool_proposals::ToolProposalParseAttemptV2(std::string_view)> parse_proposals;
  // The research plan of a reply whose queries fall short, read in its repair normal form.
  std::function<tool_proposals::ToolProposalResult<execution::web::planner::ResearchPlan>(
      std::string_view)>
      recover_research_plan;
  // A reply to the query coverage repair contract of the frozen plan.
  std::function<tool_proposals::ToolProposalParseAttemptV2(
      std::string_view, const execution::web::planner::ResearchPlan&)>
      parse_query_coverage_repair;
};

}  // namespace vask::turns::pipeline
