#include "turns/tool_proposals/tool_proposal_parsing.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "foundation/record.hpp"
#include "turns/tool_proposals/argument_schema_validation.hpp"
#include "turns/tool_proposals/argument_unwrapping.hpp"
#include "turns/tool_proposals/candidate_normalization.hpp"
#include "turns/tool_proposals/direct_turn_model_schema.hpp"
#include "turns/tool_proposals/internal/json_members.hpp"
#include "turns/tool_proposals/proposal_digests.hpp"
#include "turns/tool_proposals/requested_paths.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

ToolProposalResult<Json> argument_schema(const CapabilityToolProposal& proposal,
                                         const routing::CapabilityDescriptor& descriptor,
                                         const DeliverableArgumentModels& models) {
  if (proposal.capability_id == kExecutiveDocx &&
      proposal.arguments.contains("sourceBackedDocument")) {
    if (!models.source_backed_docx_model_schema) {
      return std::unexpected(ToolProposalError::resolver_unavailable(proposal.capability_id));
    }
    return models.source_backed_docx_model_schema();
  }
  return direct_turn_model_schema(proposal.capability_id, descriptor.downstream_model_schema);
}

ToolProposalStatus check_path_binding(const CapabilityToolProposal& proposal,
                                      std::string_view user_request) {
  if (proposal.capability_id != "files.read") return {};
  for (std::string_view name : {"exactPath", "relativePath"}) {
    const Json* path = json_member(proposal.arguments, name);
    if (path == nullptr || !path->is_string()) continue;
    if (!prompt_contains_exact_path(user_request, path->get_ref<const std::string&>())) {
      return std::unexpected(ToolProposalError::invalid_arguments_at(
          "/arguments/" + std::string(name), "file_path_not_bound_to_request"));
    }
  }
  return {};
}

ToolProposalStatus check_local_mcp_call(const CapabilityToolProposal& proposal,
                                        const std::optional<Json>& catalog) {
  if (!catalog || (proposal.capability_id != "mcp.local.tool.invoke_read" &&
                   proposal.capability_id != "mcp.local.tool.invoke_mutation")) {
    return {};
  }
  const auto refuse = [] { return std::unexpected(ToolProposalError::invalid_arguments()); };
  const Json* source = json_member(*catalog, "sourceType");
  if (source == nullptr || *source != "configured_local_mcp_catalog") return refuse();
  const Json* tool_name = json_member(proposal.arguments, "toolName");
  const Json* tool_arguments = json_member(proposal.arguments, "toolArguments");
  if (tool_name == nullptr || !tool_name->is_string()) return refuse();
  if (tool_arguments == nullptr || !tool_arguments->is_object()) return refuse();
  const Json* entries = json_member(*catalog, "tools");
  if (entries == nullptr || !entries->is_array()) return refuse();
  const auto entry_matches = [&](const Json& entry) {
    const Json* id = json_member(entry, "capabilityId");
    return id != nullptr && id->is_string() && *id == proposal.capability_id;
  };
  if (std::ranges::count_if(*entries, entry_matches) != 1) return refuse();
  const Json& entry = *std::ranges::find_if(*entries, entry_matches);
  const Json* tools = json_member(entry, "tools");
  if (tools == nullptr || !tools->is_array()) return refuse();
  const auto tool_matches = [&](const Json& tool) {
    const Json* name = json_member(tool, "name");
    return name != nullptr && *name == *tool_name;
  };
  if (std::ranges::count_if(*tools, tool_matches) != 1) return refuse();
  const Json* schema = json_member(*std::ranges::find_if(*tools, tool_matches), "argumentsSchema");
  if (schema == nullptr || !schema->is_object()) return refuse();
  return validate_object_schema(*tool_arguments, *schema);
}

ToolProposalResult<CapabilityToolProposalEnvelope> parse_candidate(
    const Json& candidate, std::string_view model_text,
    const routing::TurnExecutionContext& context, const routing::CapabilityManifest& manifest,
    const std::optional<Json>& catalog, bool query_coverage_repair, const foundation::Clock& clock,
    const DeliverableArgumentModels& models, SchemaProjectionReconstructionReceiptV2* receipt) {
  using Stage = SchemaProjectionValidationStageV2;
  const auto invalid_output = [] { return std::unexpected(ToolProposalError::invalid_output()); };
  auto decoded = foundation::read_json_value<ModelCapabilityToolProposalEnvelope>(candidate);
  if (!decoded) return invalid_output();
  if (receipt != nullptr) receipt->record_stage(Stage::typed_parser);
  if (decoded->schema_version && *decoded->schema_version != kToolProposalEnvelopeSchemaVersion) {
    return invalid_output();
  }
  if (decoded->turn_id && *decoded->turn_id != context.decision.turn_id) return invalid_output();
  if (decoded->proposals.empty() || decoded->proposals.size() > kMaxProposalsPerEnvelope) {
    return invalid_output();
  }

  const std::vector<std::string>& accepted = context.capability_ids;
  if (accepted.empty()) {
    return std::unexpected(
        ToolProposalError::capability_not_accepted(decoded->proposals.front().capability_id));
  }
  for (const CapabilityToolProposal& proposal : decoded->proposals) {
    const bool listed = std::ranges::find(accepted, proposal.capability_id) != accepted.end();
    const bool left_to_orchestrator =
        receipt == nullptr && proposal.capability_id == "google.gmail.read_thread";
    if (!listed && !left_to_orchestrator) {
      return std::unexpected(ToolProposalError::capability_not_accepted(proposal.capability_id));
    }
  }
  if (receipt != nullptr) receipt->record_stage(Stage::capability_authority);

  for (CapabilityToolProposal& proposal : decoded->proposals) {
    if (auto normalized = normalize_model_authored_tool_arguments(
            proposal, context.original_user_request, model_text, models);
        !normalized) {
      return std::unexpected(normalized.error());
    }
    if (proposal.capability_id != kPublicResearch) continue;
    if (!models.research_plan) {
      return std::unexpected(ToolProposalError::resolver_unavailable(proposal.capability_id));
    }
    auto plan =
        models.research_plan(proposal, context.required_context, query_coverage_repair, clock);
    if (!plan) return std::unexpected(plan.error());
    proposal.arguments = Json{{"plan", std::move(*plan)}};
  }

  CapabilityToolProposalEnvelope envelope;
  envelope.turn_id = context.decision.turn_id;
  envelope.proposals = std::move(decoded->proposals);
  std::set<std::string, std::less<>> seen;
  for (const CapabilityToolProposal& proposal : envelope.proposals) {
    if (!seen.insert(proposal.capability_id).second || !proposal.arguments.is_object()) {
      return std::unexpected(ToolProposalError::invalid_arguments());
    }
    const routing::CapabilityDescriptor* descriptor = manifest.get(proposal.capability_id);
    if (descriptor == nullptr) {
      return std::unexpected(ToolProposalError::capability_unavailable(proposal.capability_id));
    }
    auto schema = argument_schema(proposal, *descriptor, models);
    if (!schema) return std::unexpected(schema.error());
    if (auto valid = validate_object_schema(proposal.arguments, *schema); !valid) {
      return std::unexpected(valid.error());
    }
    if (auto bound = check_path_binding(proposal, context.original_user_request); !bound) {
      return std::unexpected(bound.error());
    }
    if (auto trusted = check_local_mcp_call(proposal, catalog); !trusted) {
      return std::unexpected(trusted.error());
    }
  }
  if (receipt != nullptr) {
    receipt->record_stage(Stage::authoritative_schema);
    auto digest = digest_serializable_value(envelope);
    if (!digest) return std::unexpected(digest.error());
    receipt->output_sha256 = std::move(*digest);
  }
  return envelope;
}

}  // namespace

ToolProposalParseAttemptV2 parse_tool_proposals_internal_attempt_with_diagnostic_ref(
    std::string_view model_text, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, const std::optional<Json>& trusted_local_mcp_catalog,
    bool query_coverage_repair, std::optional<std::string_view> structured_output_source,
    const foundation::Clock& clock, const DeliverableArgumentModels& models) {
  ToolProposalParseAttemptV2 attempt;
  try {
    ToolProposalCandidateAttempt candidate = normalize_tool_proposal_candidate_attempt(
        model_text, context, manifest, trusted_local_mcp_catalog, structured_output_source, clock,
        models);
    attempt.schema_projection_reconstruction =
        std::move(candidate.schema_projection_reconstruction);
    attempt.transport_envelope_normalization =
        std::move(candidate.transport_envelope_normalization);
    if (!candidate.outcome) {
      attempt.outcome = std::unexpected(std::move(candidate.outcome.error()));
      return attempt;
    }
    SchemaProjectionReconstructionReceiptV2* receipt =
        attempt.schema_projection_reconstruction ? &*attempt.schema_projection_reconstruction
                                                 : nullptr;
    attempt.outcome =
        parse_candidate(*candidate.outcome, model_text, context, manifest,
                        trusted_local_mcp_catalog, query_coverage_repair, clock, models, receipt);
    if (!attempt.outcome && receipt != nullptr) receipt->reject(attempt.outcome.error());
  } catch (...) {
    // Only running out of memory can throw here; the answer is refused, never admitted.
    attempt.outcome = std::unexpected(ToolProposalError::invalid_output());
  }
  return attempt;
}

ToolProposalResult<CapabilityToolProposalEnvelope>
parse_tool_proposals_with_trusted_local_mcp_catalog(
    std::string_view model_text, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest, const std::optional<Json>& trusted_local_mcp_catalog,
    const foundation::Clock& clock, const DeliverableArgumentModels& models) {
  return parse_tool_proposals_internal_attempt_with_diagnostic_ref(
             model_text, context, manifest, trusted_local_mcp_catalog, false, std::nullopt, clock,
             models)
      .outcome;
}

}  // namespace vask::turns::tool_proposals
