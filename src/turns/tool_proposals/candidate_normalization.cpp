#include "turns/tool_proposals/candidate_normalization.hpp"

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/tool_proposals/candidate_repairs.hpp"
#include "turns/tool_proposals/docx_source_backed_omissions.hpp"
#include "turns/tool_proposals/duplicate_argument_members.hpp"
#include "turns/tool_proposals/json_extraction.hpp"
#include "turns/tool_proposals/model_facing_arguments_schema.hpp"
#include "turns/tool_proposals/proposal_digests.hpp"
#include "turns/tool_proposals/schema_projection_reconstruction.hpp"
#include "turns/tool_proposals/shape_normalizers.hpp"
#include "turns/tool_proposals/tool_proposal_contract.hpp"
#include "turns/tool_proposals/transport_envelope_normalization.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::string_view kInvalidTransportSyntax = "tool_proposal_invalid_transport_syntax";

foundation::JsonReadLimits model_json_limits() {
  foundation::JsonReadLimits limits;
  limits.duplicate_keys = foundation::DuplicateKeys::last_wins;
  return limits;
}

ToolProposalResult<Json> extract_candidate(std::string_view model_text) {
  const auto invalid_syntax = [] {
    return std::unexpected(ToolProposalError::invalid_transport_syntax(kInvalidTransportSyntax));
  };
  // An answer too long to scan is refused like an oversized structure.
  if (model_text.size() > kMaxToolProposalTextBytes) {
    return std::unexpected(ToolProposalError::invalid_output());
  }
  const auto extracted = bounded_tool_proposal_json(model_text);
  if (!extracted) {
    const std::string_view trimmed = foundation::trim_white_space(model_text);
    if (foundation::read_json(trimmed, model_json_limits())) {
      return std::unexpected(ToolProposalError::invalid_output());
    }
    return invalid_syntax();
  }
  if (extracted->empty()) return invalid_syntax();
  if (extracted->size() > kMaxCandidateJsonBytes) {
    return std::unexpected(ToolProposalError::invalid_output());
  }
  auto candidate = foundation::read_json(*extracted, model_json_limits());
  if (!candidate) return invalid_syntax();
  // A repeated envelope member takes its last value; a repeated argument has no one reading.
  if (has_duplicate_argument_member(*extracted)) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
  return std::move(*candidate);
}

ToolProposalStatus remove_echoed_tools(Json& candidate, const routing::TurnExecutionContext& context,
                                       const routing::CapabilityManifest& manifest,
                                       const foundation::Clock& clock) {
  if (!candidate.is_object() || !candidate.contains("tools")) return {};
  auto contract = tool_proposal_contract(context, manifest, clock);
  if (!contract) return std::unexpected(contract.error());
  const auto tools = contract->find("tools");
  if (tools == contract->end()) return std::unexpected(ToolProposalError::invalid_arguments());
  if (foundation::json_equal(candidate["tools"], *tools)) {
    foundation::json_swap_remove(candidate, "tools");
  }
  return {};
}

ToolProposalStatus apply_direct_research_plan_shape(Json& candidate,
                                                    const std::vector<std::string>& capability_ids,
                                                    const DeliverableArgumentModels& models) {
  if (models.direct_research_plan_shape) {
    return models.direct_research_plan_shape(candidate, capability_ids);
  }
  if (single_tool_capability(capability_ids) == kPublicResearch) {
    return std::unexpected(ToolProposalError::resolver_unavailable(std::string(kPublicResearch)));
  }
  return {};
}

bool needs_source_backed_reconstruction(const Json& candidate,
                                        const std::vector<std::string>& capability_ids) {
  if (single_tool_capability(capability_ids) != kExecutiveDocx || !candidate.is_object()) {
    return false;
  }
  const auto proposals = candidate.find("proposals");
  if (proposals == candidate.end() || !proposals->is_array() || proposals->size() != 1) {
    return false;
  }
  const Json& proposal = (*proposals)[0];
  if (!proposal.is_object()) return false;
  const auto arguments = proposal.find("arguments");
  return arguments != proposal.end() && arguments->is_object() &&
         arguments->contains("sourceBackedDocument");
}

using Disposition = SchemaProjectionReconstructionDispositionV2;

// Opens the receipt and rebuilds the single source-backed Word proposal of `candidate` onto the
// reconstruction schema. On failure the receipt is rejected and the error returned.
ToolProposalStatus reconstruct_source_backed_proposal(
    Json& candidate, std::string_view input_digest,
    std::optional<std::string_view> structured_output_source,
    SchemaProjectionReconstructionReceiptV2& receipt) {
  const Json schema = source_backed_proposal_reconstruction_schema();
  const std::string schema_digest = foundation::sha256_hex(foundation::write_compact_json(schema));
  const std::string before = foundation::sha256_hex(foundation::write_compact_json(candidate));
  receipt.capability_id = std::string(kExecutiveDocx);
  receipt.reconstruction_schema_sha256 = schema_digest;
  receipt.authoritative_schema_sha256 = schema_digest;
  receipt.input_sha256 = std::string(input_digest);
  receipt.output_sha256 = std::string(input_digest);
  receipt.structured_output_diagnostic_ref =
      privacy_safe_structured_output_diagnostic_ref(structured_output_source);
  receipt.validation_stages_completed = {SchemaProjectionValidationStageV2::transport_json};

  const Json& id = candidate["proposals"][0].contains("capabilityId")
                       ? candidate["proposals"][0]["capabilityId"]
                       : Json();
  if (id.is_string() && id != kExecutiveDocx) {
    const ToolProposalError error = ToolProposalError::capability_not_accepted(id.get<std::string>());
    receipt.reject(error);
    return std::unexpected(error);
  }
  Json rebuilt = candidate;
  std::vector<SchemaProjectionMoveV2> moves;
  const ToolProposalStatus reconciled = reconcile_schema_projection(rebuilt, schema, "$", moves);
  const std::string after = foundation::sha256_hex(foundation::write_compact_json(rebuilt));
  BoundedSchemaProjectionMoves bounded = bounded_schema_projection_moves(moves);
  receipt.schema_moves = std::move(bounded.moves);
  receipt.move_count = bounded.count;
  receipt.schema_paths_truncated = bounded.truncated;
  SourceBackedOmissions omissions = bounded_optional_source_backed_omissions(rebuilt);
  receipt.omitted_schema_paths = std::move(omissions.paths);
  receipt.omitted_schema_path_count = omissions.count;
  receipt.omitted_schema_paths_truncated = omissions.truncated;
  if (after != before) receipt.clone_change = SchemaProjectionCloneDigestsV2{before, after};
  if (!reconciled) {
    receipt.reject(reconciled.error());
    return reconciled;
  }
  receipt.record_stage(SchemaProjectionValidationStageV2::schema_ownership);
  receipt.disposition = receipt.move_count != 0                 ? Disposition::reconstructed
                        : !receipt.omitted_schema_paths.empty() ? Disposition::missing
                                                                : Disposition::unchanged;
  receipt.output_sha256 = after;
  candidate = std::move(rebuilt);
  return {};
}

}  // namespace

ToolProposalCandidateAttempt normalize_tool_proposal_candidate_attempt(
    std::string_view model_text, const routing::TurnExecutionContext& context,
    const routing::CapabilityManifest& manifest,
    const std::optional<Json>& trusted_local_mcp_catalog,
    std::optional<std::string_view> structured_output_source, const foundation::Clock& clock,
    const DeliverableArgumentModels& models) {
  ToolProposalCandidateAttempt attempt;
  const auto fail = [&attempt](ToolProposalError error) {
    attempt.outcome = std::unexpected(std::move(error));
    return std::move(attempt);
  };
  auto extracted = extract_candidate(model_text);
  if (!extracted) return fail(extracted.error());
  Json candidate = std::move(*extracted);
  const auto input_digest = digest_serializable_json(candidate);
  if (!input_digest) return fail(input_digest.error());

  const std::vector<std::string>& ids = context.capability_ids;
  if (auto removed = remove_echoed_tools(candidate, context, manifest, clock); !removed) {
    return fail(removed.error());
  }
  if (auto done = normalize_unambiguous_single_capability_array_shape(candidate, ids); !done) {
    return fail(done.error());
  }
  normalize_bare_proposal_array(candidate);
  for (auto* rewrite : {&normalize_unambiguous_single_tool_shape,
                        &normalize_unambiguous_envelope_capability_shape,
                        &normalize_unambiguous_registered_tool_shape}) {
    if (auto done = rewrite(candidate, ids); !done) return fail(done.error());
  }
  if (auto done = apply_direct_research_plan_shape(candidate, ids, models); !done) {
    return fail(done.error());
  }
  auto receipt = normalize_executor_owned_transport_envelope(candidate, context, manifest,
                                                             *input_digest, models);
  if (!receipt) return fail(receipt.error());
  attempt.transport_envelope_normalization = std::move(*receipt);

  if (needs_source_backed_reconstruction(candidate, ids)) {
    SchemaProjectionReconstructionReceiptV2& receipt =
        attempt.schema_projection_reconstruction.emplace();
    if (auto rebuilt = reconstruct_source_backed_proposal(candidate, *input_digest,
                                                          structured_output_source, receipt);
        !rebuilt) {
      return fail(rebuilt.error());
    }
  }
  if (auto done = normalize_unambiguous_single_accepted_capability_shape(candidate, ids); !done) {
    return fail(done.error());
  }
  if (auto repaired = repair_normalized_candidate(candidate, ids, trusted_local_mcp_catalog);
      !repaired) {
    if (attempt.schema_projection_reconstruction) {
      attempt.schema_projection_reconstruction->reject(repaired.error());
    }
    return fail(repaired.error());
  }
  attempt.outcome = std::move(candidate);
  return attempt;
}

}  // namespace vask::turns::tool_proposals
