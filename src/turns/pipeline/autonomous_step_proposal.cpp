#include "turns/pipeline/autonomous_step_proposal.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "turns/answers/autonomous_final_response.hpp"
#include "turns/answers/cloud_answer_schema.hpp"
#include "turns/answers/final_response_tasks.hpp"
#include "turns/answers/structure_repairs.hpp"
#include "turns/answers/tool_proposal_turn_error.hpp"
#include "turns/pipeline/autonomous_final_replies.hpp"
#include "turns/pipeline/autonomous_proposal_reply.hpp"
#include "turns/research/initial_research_plan_contract.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;

constexpr std::string_view kExplicitTagInstructions =
    "Return the schema-bound proposal for the next required explicit-tag action. The final "
    "response becomes available only after the selected tag sequence is complete.";
constexpr std::string_view kOpenContinuationInstructions =
    "Finish the user's entire request. Return the next necessary tool proposal or, only when no "
    "further work is needed, the final response. Preserve the user's language.";
constexpr std::string_view kCompactSelectionInstructions =
    "Using only selectedBatchResults, return exactly one schema object. Either author the bounded "
    "prose answer with supported options in selectedResultIds or, only when permitted and the "
    "batch has no usable direct candidate, request one standalone search refinement. Native "
    "presentation supplies each selected source's exact title and URL. Present named candidate "
    "options cleanly with brief descriptions. Never print raw Source IDs, hashes, or database IDs "
    "in finalResponse. Do not dump directory URLs at the top of the message.";
constexpr std::string_view kOfficeCompilerInstruction =
    "VASK owns deterministic native DOCX and XLSX compilers on this computer. Write the requested "
    "substantive document or workbook content for that verified compiler. Never include "
    "boilerplate claiming that an AI or VASK cannot create, save, or open files. VASK exposes "
    "verified Open actions using the system default viewer after compilation.";

enum class StepMode {
  first,
  continuation,
  explicit_tag,
  compact_selection,
  research_synthesis,
  final_only,
  open_continuation,
};

struct PreparedStep {
  StepMode mode = StepMode::first;
  Json contract;
  std::string instructions;
  std::string parse_stage = "registered_standard";
  std::optional<Json> authority;  // compact selection
  std::optional<Json> mapping;    // research synthesis
  std::optional<Json> context;
};

ChatTurnError step_error(std::string_view code, std::string_view stage, std::string_view turn_id,
                         std::string_view message) {
  return ChatTurnError::make(code, stage, turn_id, message);
}

// Whether the base contract offers tools and every one of them completed.
bool all_offered_tools_done(const Json& base, const std::set<std::string>& completed) {
  const auto tools = base.find("tools");
  if (tools == base.end() || !tools->is_array() || tools->empty() || completed.empty()) {
    return false;
  }
  return std::all_of(tools->begin(), tools->end(), [&](const Json& tool) {
    const auto id = tool.find("capabilityId");
    return tool.is_object() && id != tool.end() && id->is_string() &&
           completed.contains(id->get<std::string>());
  });
}

std::vector<std::string> contract_tool_ids(const Json& contract) {
  std::vector<std::string> ids;
  const auto tools = contract.find("tools");
  if (tools == contract.end() || !tools->is_array()) return ids;
  for (const auto& tool : *tools) {
    if (!tool.is_object()) continue;
    const auto id = tool.find("capabilityId");
    if (id != tool.end() && id->is_string()) ids.push_back(id->get<std::string>());
  }
  return ids;
}

// The all-done choice of a later step over `contract`.
std::expected<void, ChatTurnError> choose_closing_mode(AutonomousStepProposalInputs& inputs,
                                                       std::span<const AutonomousMessage> messages,
                                                       PreparedStep& prepared) {
  auto& turn = inputs.turn;
  auto authority = copy_slot(turn.slots.compact_selection_authority,
                             "compact selection authority is available", turn.turn_id);
  if (!authority) return std::unexpected(std::move(authority.error()));
  auto context = copy_slot(turn.slots.projected_research_context,
                           "projected research context is available", turn.turn_id);
  if (!context) return std::unexpected(std::move(context.error()));

  if (*authority || *context) {
    if (turn.research_evidence == nullptr) {
      return std::unexpected(step_error("turn_research_evidence_unavailable", "synthesis",
                                        turn.turn_id, "research evidence is not available"));
    }
  }
  if (*authority) {
    auto used = copy_slot(turn.slots.compact_search_refinement_used,
                          "compact search refinement state is available", turn.turn_id);
    if (!used) return std::unexpected(std::move(used.error()));
    auto contract = turn.research_evidence->compact_selection_contract(
        std::move(prepared.contract), **authority, !*used, inputs.response_shape);
    if (!contract) {
      return std::unexpected(
          step_error("turn_tool_contract_invalid", "tool_proposal", turn.turn_id, contract.error()));
    }
    prepared = {StepMode::compact_selection, std::move(*contract),
                std::string(kCompactSelectionInstructions), "registered_standard",
                std::move(*authority), std::nullopt, std::nullopt};
    return {};
  }
  if (*context) {
    auto mapping = copy_slot(turn.slots.accepted_research_mapping,
                             "accepted research mapping is available", turn.turn_id);
    if (!mapping) return std::unexpected(std::move(mapping.error()));
    if (!*mapping) {
      return std::unexpected(
          step_error("turn_research_semantic_evidence_invalid", "synthesis", turn.turn_id,
                     "completed public research has no adjudicated evidence mapping"));
    }
    auto contract = turn.research_evidence->research_final_contract(
        std::move(prepared.contract), **mapping, **context, inputs.response_shape);
    if (!contract) {
      return std::unexpected(step_error("turn_research_semantic_evidence_invalid", "synthesis",
                                        turn.turn_id, contract.error()));
    }
    prepared = {StepMode::research_synthesis, std::move(*contract),
                std::string(selection::kAutonomousNextStepInstruction), "registered_standard", std::nullopt,
                std::move(*mapping), std::move(*context)};
    return {};
  }
  if (!inputs.office_deliverable) {
    prepared.contract = inputs.contracts.tagged_continuation(std::move(prepared.contract),
                                                             messages, inputs.response_shape);
    prepared.mode = StepMode::open_continuation;
    prepared.instructions = std::string(kOpenContinuationInstructions);
    return {};
  }
  prepared.contract = answers::require_autonomous_final_response(std::move(prepared.contract),
                                                                 true, inputs.response_shape);
  prepared.mode = StepMode::final_only;
  prepared.instructions = answers::autonomous_final_response_task(turn.original_request);
  return {};
}

std::expected<PreparedStep, ChatTurnError> prepare_step(AutonomousStepProposalInputs& inputs,
                                                        std::span<const AutonomousMessage> messages,
                                                        std::size_t step) {
  auto& turn = inputs.turn;
  PreparedStep prepared;
  if (step == 1) {
    auto first = inputs.contracts.first_step(messages);
    if (!first) return std::unexpected(answers::tool_proposal_error(first.error(), turn.turn_id));
    prepared.contract = std::move(first->contract);
    prepared.instructions = std::move(first->instructions);
    prepared.parse_stage = std::move(first->parse_stage);
    if (inputs.office_deliverable) {
      const auto instructions = prepared.contract.find("instructions");
      if (instructions == prepared.contract.end() || !instructions->is_array()) {
        return std::unexpected(step_error("turn_tool_contract_invalid", "tool_proposal",
                                          turn.turn_id, "the handler contract has no instruction "
                                                        "array"));
      }
      instructions->push_back(kOfficeCompilerInstruction);
    }
    if (inputs.offers_public_research) {
      if (auto constrained = runtime::constrain_initial_research_plan_contract(prepared.contract);
          !constrained) {
        return std::unexpected(step_error("turn_research_initial_contract_invalid",
                                          "tool_proposal", turn.turn_id, constrained.error()));
      }
    }
    return prepared;
  }

  prepared.mode = StepMode::continuation;
  prepared.contract = inputs.contracts.continuation(inputs.base_tool_contract, messages);
  prepared.instructions = std::string(selection::kAutonomousNextStepInstruction);

  auto completed = copy_slot(turn.slots.completed_capabilities,
                             "completed capability set is available", turn.turn_id);
  if (!completed) return std::unexpected(std::move(completed.error()));
  const bool tools_done = all_offered_tools_done(inputs.base_tool_contract, *completed);
  bool tags_done = false;
  const auto& sequence = inputs.explicit_tag_sequence;
  if (sequence && !sequence->empty()) {
    const auto pending = std::find_if(sequence->begin(), sequence->end(), [&](const auto& id) {
      return !completed->contains(id);
    });
    if (pending == sequence->end()) {
      tags_done = true;
      launch::ActivityLogger::record_best_effort(
          turn.logger, launch::ActivityLogLevel::debug, "turns.runtime",
          "turn.explicit_tag_plan.closed",
          Json{{"turnDigest", foundation::sha256_hex(turn.turn_id)},
               {"completedActionCount", sequence->size()}});
    } else {
      auto narrowed =
          inputs.contracts.project_to_one_capability(std::move(prepared.contract), *pending);
      if (!narrowed) {
        return std::unexpected(step_error("turn_explicit_tag_continuation_invalid",
                                          "tool_proposal", turn.turn_id, narrowed.error()));
      }
      prepared.contract = std::move(*narrowed);
      prepared.mode = StepMode::explicit_tag;
      prepared.instructions = std::string(kExplicitTagInstructions);
    }
  }
  if (tags_done || tools_done) {
    if (auto chosen = choose_closing_mode(inputs, messages, prepared); !chosen) {
      return std::unexpected(std::move(chosen.error()));
    }
  }
  return prepared;
}

}  // namespace

std::expected<AutonomousStepOutcome, ChatTurnError> propose_autonomous_step(
    AutonomousStepProposalInputs& inputs, std::span<const AutonomousMessage> messages,
    std::size_t step) {
  auto& turn = inputs.turn;
  if (inputs.retrieval_synthesis) {
    auto completed = copy_slot(turn.slots.completed_capabilities,
                               "completed capability set is available", turn.turn_id);
    if (!completed) return std::unexpected(std::move(completed.error()));
    if (completed->contains("web.public.retrieve")) return SynthesisPending{};
  }

  std::optional<std::string> seeded_reply;
  if (step == 1 && inputs.seeded_proposal) {
    Json envelope{{"proposals", Json::array({foundation::write_json_value(*inputs.seeded_proposal)})}};
    inputs.seeded_proposal.reset();
    seeded_reply = foundation::write_compact_json(envelope);
  }

  auto prepared = prepare_step(inputs, messages, step);
  if (!prepared) return std::unexpected(std::move(prepared.error()));

  const std::vector<std::string> tool_ids = contract_tool_ids(prepared->contract);
  if (inputs.cloud_route) {
    const auto id = prepared->contract.find("contract");
    const bool final_contract =
        id != prepared->contract.end() && id->is_string() &&
        (*id == "vask.autonomous_final_response.v2" || *id == "vask.research_semantic_synthesis.v2");
    if (final_contract && prepared->contract.contains("outputSchema")) {
      prepared->contract["outputSchema"] = answers::cloud_answer_suggestions_schema(
          std::move(prepared->contract["outputSchema"]), true);
    }
  }

  AutonomousStepCall call;
  call.step = step;
  call.attempt_label = inputs.attempt_prefix + "_step_" + std::to_string(step);
  call.contract_text = foundation::write_compact_json(prepared->contract);
  call.digests = answers::structured_contract_digests(call.contract_text);
  call.instructions = prepared->instructions;
  call.parse_stage = prepared->parse_stage;
  call.phase = step == 1 ? context_capacity::LocalInferencePhase::tool_proposal
                         : context_capacity::LocalInferencePhase::answer_synthesis;
  call.output_token_limit = step == 1 ? inputs.tool_output_tokens : turn.answer_output_tokens;
  call.final_response_only = prepared->mode == StepMode::final_only;

  std::string reply;
  std::optional<std::string> constraint_ref;
  if (seeded_reply) {
    reply = std::move(*seeded_reply);
  } else {
    auto answer = turn.model.complete_tool_proposal_attempt(turn_attempt(
        turn, call.attempt_label, call.contract_text, call.instructions, call.phase,
        call.output_token_limit));
    if (!answer) return std::unexpected(std::move(answer.error()));
    auto [text, suggestions] = answers::separate_answer_suggestions(answer->text);
    reply = std::move(text);
    if (!suggestions.empty()) {
      // A broken suggestions lock only loses the suggestions.
      if (auto slot = turn.slots.answer_suggestions.lock()) **slot = std::move(suggestions);
    }
    constraint_ref = answers::structured_output_diagnostic_ref(answer->receipt);
    auto receipts =
        lock_slot(turn.slots.model_receipts, "model receipt set is available", turn.turn_id);
    if (!receipts) return std::unexpected(std::move(receipts.error()));
    (*receipts)->push_back(std::move(answer->receipt));
  }
  call.parse_proposals = [&, stage = call.parse_stage](std::string_view text) {
    return inputs.contracts.parse_tool_proposals(stage, text, tool_ids, constraint_ref);
  };
  call.recover_research_plan = [&](std::string_view text) {
    return inputs.contracts.recover_research_plan(text, tool_ids);
  };
  call.parse_query_coverage_repair = [&](std::string_view text,
                                         const execution::web::planner::ResearchPlan& frozen) {
    return inputs.contracts.parse_query_coverage_repair(text, frozen, tool_ids);
  };

  if (step == 1) return handle_tool_proposal_reply(turn, call, std::move(reply));
  switch (prepared->mode) {
    case StepMode::compact_selection:
      return handle_compact_selection_reply(turn, call, reply, *prepared->authority);
    case StepMode::research_synthesis: {
      auto answer =
          handle_research_synthesis_reply(turn, call, reply, *prepared->mapping, *prepared->context);
      if (!answer) return std::unexpected(std::move(answer.error()));
      return std::move(*answer);
    }
    default:
      break;
  }
  auto final_answer = handle_autonomous_final_response_reply(turn, call, reply);
  if (!final_answer) return std::unexpected(std::move(final_answer.error()));
  if (*final_answer) return std::move(**final_answer);
  return handle_tool_proposal_reply(turn, call, std::move(reply));
}

}  // namespace vask::turns::pipeline
