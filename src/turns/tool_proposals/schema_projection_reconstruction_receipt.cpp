#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "foundation/digest.hpp"

namespace vask::turns::tool_proposals {
namespace {

using Disposition = SchemaProjectionReconstructionDispositionV2;

constexpr std::size_t kMaxListed = 32;
constexpr std::size_t kMaxPathBytes = 512;
constexpr std::size_t kStageCount = 6;

struct CodeDisposition {
  std::string_view code;
  Disposition disposition;
};

constexpr std::array<CodeDisposition, 7> kMismatchDispositions = {{
    {"required_field_missing", Disposition::missing},
    {"schema_projection_source_missing", Disposition::missing},
    {"schema_projection_destination_missing", Disposition::missing},
    {"schema_projection_field_unowned", Disposition::unknown},
    {"schema_projection_object_unowned", Disposition::unknown},
    {"schema_projection_field_conflict", Disposition::conflicting},
    {"schema_projection_field_ambiguous", Disposition::ambiguous},
}};

bool is_plain_path(std::string_view path) {
  return !path.empty() && path.size() <= kMaxPathBytes && path.front() == '$' &&
         std::ranges::all_of(path, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '$' || c == '-' || c == '.' || c == ':' || c == '[' || c == ']' || c == '_';
         });
}

template <class List>
bool bounded_list_agrees(const List& list, std::uint16_t count, bool truncated, bool eligible) {
  if (list.size() > kMaxListed || list.size() > count) return false;
  if (!truncated) return list.size() == count;
  return !eligible || list.size() < count;
}

bool accepts_effect(Disposition disposition) {
  return disposition == Disposition::unchanged || disposition == Disposition::reconstructed ||
         disposition == Disposition::missing;
}

}  // namespace

bool SchemaProjectionReconstructionReceiptV2::validate() const {
  const auto digest = [](const std::string& text) { return foundation::is_lower_hex_digest(text); };
  if (schema_version != 2 || !is_plain_capability_id(capability_id)) return false;
  if (!digest(reconstruction_schema_sha256) || !digest(authoritative_schema_sha256) ||
      !digest(input_sha256) || !digest(output_sha256)) {
    return false;
  }
  if (structured_output_diagnostic_ref && !digest(*structured_output_diagnostic_ref)) return false;
  if (clone_change && (!digest(clone_change->before_sha256) || !digest(clone_change->after_sha256) ||
                       clone_change->before_sha256 == clone_change->after_sha256)) {
    return false;
  }
  for (const SchemaProjectionMoveV2& move : schema_moves) {
    if (!is_plain_path(move.source_schema_path) || !is_plain_path(move.destination_schema_path)) {
      return false;
    }
  }
  if (!std::ranges::all_of(omitted_schema_paths, is_plain_path)) return false;
  if (first_failing_path && !is_plain_path(*first_failing_path)) return false;
  if (!bounded_list_agrees(schema_moves, move_count, schema_paths_truncated,
                           effect_became_eligible) ||
      !bounded_list_agrees(omitted_schema_paths, omitted_schema_path_count,
                           omitted_schema_paths_truncated, effect_became_eligible)) {
    return false;
  }
  if (validation_stages_completed.size() > kStageCount) return false;
  for (std::size_t i = 0; i < validation_stages_completed.size(); ++i) {
    if (std::count(validation_stages_completed.begin(), validation_stages_completed.end(),
                   validation_stages_completed[i]) != 1) {
      return false;
    }
  }
  if (effect_became_eligible) {
    const bool evidence = std::ranges::find(validation_stages_completed,
                                            SchemaProjectionValidationStageV2::evidence_authority) !=
                          validation_stages_completed.end();
    if (!accepts_effect(disposition) || !evidence || first_failing_path || failure_code) {
      return false;
    }
  }
  return true;
}

void SchemaProjectionReconstructionReceiptV2::record_stage(SchemaProjectionValidationStageV2 stage) {
  if (std::ranges::find(validation_stages_completed, stage) == validation_stages_completed.end()) {
    validation_stages_completed.push_back(stage);
  }
}

void SchemaProjectionReconstructionReceiptV2::reject(const ToolProposalError& error) {
  std::string code(error.diagnostic_code());
  std::string path = "$";
  Disposition rejected = Disposition::invalid;
  if (error.kind == ToolProposalErrorKind::InvalidArgumentsAt) {
    code = error.detail;
    path = error.field_path;
    for (const CodeDisposition& entry : kMismatchDispositions) {
      if (entry.code == code) rejected = entry.disposition;
    }
  } else if (error.kind == ToolProposalErrorKind::DeliverableResolutionFailed && error.resolution &&
             error.resolution->field_path) {
    path = *error.resolution->field_path;
  }
  if (code == "schema_projection_move_limit_exceeded") schema_paths_truncated = true;
  reject_after_evidence_validation(rejected, code, path);
}

void SchemaProjectionReconstructionReceiptV2::bind_authoritative_schema(
    std::string_view schema_reference) {
  authoritative_schema_sha256 =
      privacy_safe_structured_output_diagnostic_ref(schema_reference).value_or(std::string());
}

ToolProposalStatus SchemaProjectionReconstructionReceiptV2::commit_after_evidence_validation(
    const CapabilityToolProposalEnvelope& envelope) {
  if (!accepts_effect(disposition)) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
  record_stage(SchemaProjectionValidationStageV2::evidence_authority);
  auto digest = digest_serializable_value(envelope);
  if (!digest) return std::unexpected(digest.error());
  output_sha256 = std::move(*digest);
  effect_became_eligible = true;
  return {};
}

void SchemaProjectionReconstructionReceiptV2::reject_after_evidence_validation(
    Disposition rejected, std::string_view code, std::string_view path) {
  disposition = rejected;
  output_sha256 = input_sha256;
  first_failing_path = std::string(path);
  failure_code = std::string(code);
  effect_became_eligible = false;
}

}  // namespace vask::turns::tool_proposals
