#include "turns/selection/autonomous_tool_step.hpp"

#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_semantics.hpp"
#include "turns/tool_proposals/mail_draft_arguments.hpp"
#include "turns/tool_proposals/single_proposal_recovery.hpp"
#include "turns/tool_proposals/tool_proposal_parsing.hpp"
#include "turns/tool_proposals/workbook_content_contract.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;
using tool_proposals::ToolProposalError;
using tool_proposals::ToolProposalParseAttemptV2;

constexpr std::string_view kExecutiveDocx = "deliverables.export_executive_docx";
constexpr std::string_view kFinancialXlsx = "deliverables.export_financial_xlsx";
constexpr std::string_view kMailDraft = "apple.mail.draft";
constexpr std::string_view kEveryToolInstruction =
    "Return one proposal for every tools entry, in the same order.";
constexpr std::string_view kNextRunnableInstruction =
    "Propose only the next runnable call or independent calls. If a call needs identifiers from "
    "discovery, execute discovery first and copy identifiers from its actual results in the next "
    "step. Never invent identifiers or repeat completed effects.";

Json* member(Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool is_exactly(const routing::TurnExecutionContext& context, std::string_view id) {
  return context.capability_ids.size() == 1 && context.capability_ids.front() == id;
}

Json final_response_schema() {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["additionalProperties"] = false;
  schema["required"] = Json::array({"finalResponse", "evidenceDisposition"});
  Json properties = Json::object();
  properties["finalResponse"] = Json{{"type", "string"}, {"minLength", 1}};
  properties["evidenceDisposition"] =
      Json{{"type", "string"}, {"enum", Json::array({"complete", "limited", "not_applicable"})}};
  schema["properties"] = std::move(properties);
  return schema;
}

ToolProposalParseAttemptV2 attempt_of(
    tool_proposals::ToolProposalResult<tool_proposals::CapabilityToolProposalEnvelope> outcome) {
  ToolProposalParseAttemptV2 attempt;
  attempt.outcome = std::move(outcome);
  return attempt;
}

ToolProposalParseAttemptV2 strict_attempt(std::string_view answer,
                                          const ToolProposalParseInputs& inputs) {
  return tool_proposals::parse_tool_proposals_internal_attempt_with_diagnostic_ref(
      answer, inputs.context, inputs.manifest, inputs.trusted_local_mcp_catalog, false,
      inputs.structured_output_source, inputs.clock, inputs.models);
}

// The one element of `list` whose `path` member is the string `id`; nothing when none or several.
const Json* unique_named(const Json& list, std::initializer_list<std::string_view> path,
                         std::string_view id) {
  const Json* found = nullptr;
  for (const Json& element : list) {
    const Json* at = &element;
    for (const std::string_view key : path) at = at == nullptr ? nullptr : member(*at, key);
    if (at == nullptr || !at->is_string() || at->get_ref<const std::string&>() != id) continue;
    if (found != nullptr) return nullptr;
    found = &element;
  }
  return found;
}

}  // namespace

std::string_view tool_proposal_handler_name(ToolProposalHandler handler) {
  switch (handler) {
    case ToolProposalHandler::registered_standard: return "registered_standard";
    case ToolProposalHandler::research_enrichment_delta: return "research_enrichment_delta";
    case ToolProposalHandler::registered_executive_docx: return "registered_executive_docx";
    case ToolProposalHandler::registered_financial_xlsx: return "registered_financial_xlsx";
    case ToolProposalHandler::registered_apple_mail_draft: return "registered_apple_mail_draft";
  }
  return "registered_standard";
}

Json autonomous_tool_step_contract(const Json& contract,
                                   std::span<const AutonomousMessage> messages,
                                   bool final_response) {
  Json step = contract;
  Json transcript = Json::array();
  for (const auto& message : messages) transcript.push_back(foundation::write_json_value(message));
  step["autonomousMessages"] = std::move(transcript);
  step["maximumSteps"] = kAutonomousMaximumSteps;
  if (Json* tools = member(step, "tools"); tools != nullptr && tools->is_array()) {
    for (Json& tool : *tools) {
      if (tool.is_object()) tool["maximumCalls"] = kAutonomousMaximumCalls;
    }
  }
  Json* proposals = member(step, "outputSchema");
  proposals = proposals == nullptr ? nullptr : member(*proposals, "properties");
  proposals = proposals == nullptr ? nullptr : member(*proposals, "proposals");
  if (Json* min_items = proposals == nullptr ? nullptr : member(*proposals, "minItems")) {
    *min_items = 1;
  }
  if (Json* instructions = member(step, "instructions");
      instructions != nullptr && instructions->is_array()) {
    Json kept = Json::array();
    for (Json& instruction : *instructions) {
      const bool replaced = instruction.is_string() &&
                            instruction.get_ref<const std::string&>() == kEveryToolInstruction;
      if (!replaced) kept.push_back(std::move(instruction));
    }
    kept.push_back(kNextRunnableInstruction);
    *instructions = std::move(kept);
  }
  if (final_response) {
    Json former = nullptr;
    if (Json* schema = member(step, "outputSchema")) former = std::move(*schema);
    foundation::json_swap_remove(step, "outputSchema");
    step["outputSchema"] =
        Json{{"oneOf", Json::array({std::move(former), final_response_schema()})}};
  }
  return step;
}

tool_proposals::ToolProposalResult<ToolProposalStep> tool_proposal_step_for_handler(
    RuntimeCapabilityHandler handler, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, const Json& tool_contract,
    std::span<const AutonomousMessage> messages) {
  using enum ToolProposalHandler;
  const auto step = [&](std::string_view instruction, ToolProposalHandler parser) {
    return ToolProposalStep{autonomous_tool_step_contract(tool_contract, messages, false),
                            instruction, parser};
  };
  switch (handler) {
    case RuntimeCapabilityHandler::office_deliverable:
      if (is_exactly(context, kExecutiveDocx)) {
        return step(
            "Return the complete requested Word document in the accepted compiler tool arguments "
            "now.",
            registered_executive_docx);
      }
      if (is_exactly(context, kFinancialXlsx)) {
        auto contract = tool_proposals::xlsx_workbook_content_contract(context, manifest);
        if (!contract) return std::unexpected(std::move(contract.error()));
        return ToolProposalStep{
            std::move(*contract),
            "Return the complete requested workbook content as one schema-valid JSON object now.",
            registered_financial_xlsx};
      }
      return step(
          "The accepted compiler matches the user's explicit create or export request. Return its "
          "schema-bound tool proposal now.",
          registered_standard);
    case RuntimeCapabilityHandler::apple_automation:
      if (is_exactly(context, kMailDraft)) {
        auto contract = tool_proposals::mail_draft_content_contract(context, manifest);
        if (!contract) return std::unexpected(std::move(contract.error()));
        return ToolProposalStep{
            std::move(*contract),
            "Return the complete requested Apple Mail draft as one schema-valid JSON object now.",
            registered_apple_mail_draft};
      }
      return step(
          "Return the schema-bound Apple automation proposal for the accepted current turn.",
          registered_standard);
    case RuntimeCapabilityHandler::private_document:
      return step(
          "Return the schema-bound private document proposal for the accepted current turn.",
          registered_standard);
    case RuntimeCapabilityHandler::other: break;
  }
  return step("Return the schema-bound tool proposal for the accepted current turn.",
              registered_standard);
}

std::expected<Json, std::string> project_tool_contract_to_one_capability(
    const Json& contract, std::string_view capability_id) {
  const auto fail = [](std::string_view message) {
    return std::unexpected(std::string(message));
  };
  if (!contract.is_object()) return fail("the explicit-tag continuation contract is not an object");
  const Json* tools = member(contract, "tools");
  if (tools == nullptr || !tools->is_array()) {
    return fail("the explicit-tag continuation contract has no tool array");
  }
  const Json* tool = unique_named(*tools, {"capabilityId"}, capability_id);
  if (tool == nullptr) return fail("the next explicit-tag capability has no unique tool contract");
  const Json* alternatives = member(contract, "outputSchema");
  for (const std::string_view key : {"properties", "proposals", "items", "oneOf"}) {
    alternatives = alternatives == nullptr ? nullptr : member(*alternatives, key);
  }
  if (alternatives == nullptr || !alternatives->is_array()) {
    return fail("the explicit-tag continuation contract has no proposal alternatives");
  }
  const Json* alternative =
      unique_named(*alternatives, {"properties", "capabilityId", "const"}, capability_id);
  if (alternative == nullptr) {
    return fail("the next explicit-tag capability has no unique proposal schema");
  }
  const Json* tool_schema = member(*tool, "argumentsSchema");
  const Json* properties = member(*alternative, "properties");
  const Json* alternative_schema =
      properties == nullptr ? nullptr : member(*properties, "arguments");
  if ((tool_schema == nullptr) != (alternative_schema == nullptr) ||
      (tool_schema != nullptr && !foundation::json_equal(*tool_schema, *alternative_schema))) {
    return fail("the next explicit-tag tool and proposal argument schemas do not match");
  }
  const Json* example = nullptr;
  if (const Json* example_output = member(contract, "exampleOutput")) {
    const Json* proposals = member(*example_output, "proposals");
    if (proposals == nullptr || !proposals->is_array()) {
      return fail("the explicit-tag continuation example output is invalid");
    }
    example = unique_named(*proposals, {"capabilityId"}, capability_id);
    if (example == nullptr) {
      return fail("the next explicit-tag capability has no unique example proposal");
    }
  }

  Json narrowed = contract;
  narrowed["tools"] = Json::array({*tool});
  Json* proposals_schema = member(narrowed, "outputSchema");
  for (const std::string_view key : {"properties", "proposals"}) {
    proposals_schema = proposals_schema == nullptr ? nullptr : member(*proposals_schema, key);
  }
  if (proposals_schema == nullptr || !proposals_schema->is_object()) {
    return fail("the explicit-tag continuation contract has no proposal array schema");
  }
  (*proposals_schema)["minItems"] = 1;
  (*proposals_schema)["maxItems"] = 1;
  (*proposals_schema)["items"] = *alternative;
  if (example != nullptr) {
    Json* example_proposals = member(narrowed["exampleOutput"], "proposals");
    if (example_proposals == nullptr || !example_proposals->is_array()) {
      return fail("the validated explicit-tag continuation example output became invalid");
    }
    *example_proposals = Json::array({*example});
  }
  return narrowed;
}

ToolProposalParseAttemptV2 parse_tool_proposals_for_handler(ToolProposalHandler handler,
                                                            std::string_view answer,
                                                            const ToolProposalParseInputs& inputs) {
  switch (handler) {
    case ToolProposalHandler::registered_standard: return strict_attempt(answer, inputs);
    case ToolProposalHandler::research_enrichment_delta:
      if (!inputs.research_plan) {
        return attempt_of(std::unexpected(ToolProposalError::invalid_arguments()));
      }
      return attempt_of(
          std::unexpected(ToolProposalError::resolver_unavailable("web.public.research")));
    case ToolProposalHandler::registered_executive_docx: {
      auto strict = strict_attempt(answer, inputs);
      if (strict.outcome) return strict;
      return tool_proposals::recover_single_docx_proposal_attempt_from_model_output(
          answer, inputs.context, inputs.manifest, inputs.clock, inputs.models);
    }
    case ToolProposalHandler::registered_financial_xlsx: {
      auto strict = strict_attempt(answer, inputs);
      if (strict.outcome) return strict;
      return attempt_of(tool_proposals::recover_single_xlsx_proposal_from_model_output(
          answer, inputs.context, inputs.manifest, inputs.clock, inputs.models));
    }
    case ToolProposalHandler::registered_apple_mail_draft:
      return attempt_of(tool_proposals::recover_single_mail_draft_proposal_from_model_output(
          answer, inputs.context, inputs.manifest, inputs.clock, inputs.models));
  }
  return strict_attempt(answer, inputs);
}

std::string capability_tool_proposal_digest(
    const tool_proposals::CapabilityToolProposal& proposal) {
  return foundation::digest_compact_json(foundation::write_json_value(proposal));
}

}  // namespace vask::turns::selection
