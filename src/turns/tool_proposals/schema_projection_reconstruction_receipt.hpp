// The auditable account of a source-backed Word export proposal rebuilt into its authoritative
// shape: schema and proposal digests, the moves made, the optional fields left out, the
// validation stages passed, and whether its effect became eligible.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "turns/tool_proposals/proposal_digests.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::tool_proposals {

enum class SchemaProjectionMoveOperationV2 { exact_value_move, schema_echo_value_move };

constexpr auto enum_texts(SchemaProjectionMoveOperationV2) {
  using enum SchemaProjectionMoveOperationV2;
  return std::to_array<foundation::EnumText<SchemaProjectionMoveOperationV2>>(
      {{exact_value_move, "exact_value_move"}, {schema_echo_value_move, "schema_echo_value_move"}});
}

enum class SchemaProjectionValidationStageV2 {
  transport_json,
  capability_authority,
  schema_ownership,
  typed_parser,
  authoritative_schema,
  evidence_authority,
};

constexpr auto enum_texts(SchemaProjectionValidationStageV2) {
  using enum SchemaProjectionValidationStageV2;
  return std::to_array<foundation::EnumText<SchemaProjectionValidationStageV2>>(
      {{transport_json, "transport_json"},
       {capability_authority, "capability_authority"},
       {schema_ownership, "schema_ownership"},
       {typed_parser, "typed_parser"},
       {authoritative_schema, "authoritative_schema"},
       {evidence_authority, "evidence_authority"}});
}

enum class SchemaProjectionReconstructionDispositionV2 {
  unchanged,
  reconstructed,
  ambiguous,
  conflicting,
  unknown,
  missing,
  invalid,
};

constexpr auto enum_texts(SchemaProjectionReconstructionDispositionV2) {
  using enum SchemaProjectionReconstructionDispositionV2;
  return std::to_array<foundation::EnumText<SchemaProjectionReconstructionDispositionV2>>(
      {{unchanged, "unchanged"},
       {reconstructed, "reconstructed"},
       {ambiguous, "ambiguous"},
       {conflicting, "conflicting"},
       {unknown, "unknown"},
       {missing, "missing"},
       {invalid, "invalid"}});
}

struct SchemaProjectionMoveV2 {
  SchemaProjectionMoveOperationV2 operation = SchemaProjectionMoveOperationV2::exact_value_move;
  std::string source_schema_path;
  std::string destination_schema_path;

  friend bool operator==(const SchemaProjectionMoveV2&, const SchemaProjectionMoveV2&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SchemaProjectionMoveV2;
    return closed_record("SchemaProjectionMoveV2", required(&T::operation, "operation"),
                         required(&T::source_schema_path, "sourceSchemaPath"),
                         required(&T::destination_schema_path, "destinationSchemaPath"));
  }
};

struct SchemaProjectionCloneDigestsV2 {
  std::string before_sha256;
  std::string after_sha256;

  friend bool operator==(const SchemaProjectionCloneDigestsV2&,
                         const SchemaProjectionCloneDigestsV2&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SchemaProjectionCloneDigestsV2;
    return closed_record("SchemaProjectionCloneDigestsV2",
                         required(&T::before_sha256, "beforeSha256"),
                         required(&T::after_sha256, "afterSha256"));
  }
};

struct SchemaProjectionReconstructionReceiptV2 {
  std::uint16_t schema_version = 2;
  std::string capability_id;
  std::string reconstruction_schema_sha256;
  std::string authoritative_schema_sha256;
  std::string input_sha256;
  std::string output_sha256;
  std::optional<std::string> structured_output_diagnostic_ref;
  SchemaProjectionReconstructionDispositionV2 disposition =
      SchemaProjectionReconstructionDispositionV2::unchanged;
  std::uint16_t move_count = 0;
  std::vector<SchemaProjectionMoveV2> schema_moves;
  bool schema_paths_truncated = false;
  std::vector<std::string> omitted_schema_paths;
  std::uint16_t omitted_schema_path_count = 0;
  bool omitted_schema_paths_truncated = false;
  std::optional<std::string> first_failing_path;
  std::optional<std::string> failure_code;
  std::vector<SchemaProjectionValidationStageV2> validation_stages_completed;
  std::optional<SchemaProjectionCloneDigestsV2> clone_change;
  bool effect_became_eligible = false;

  friend bool operator==(const SchemaProjectionReconstructionReceiptV2&,
                         const SchemaProjectionReconstructionReceiptV2&) = default;

  // Whether the receipt keeps every invariant: version 2, a plain capability id, 64 lower-case
  // hex digests, a clone change whose digests differ, plain "$" paths of 1 to 512 bytes, list
  // lengths agreeing with their counts and flags, stages distinct, and an eligible receipt without failure in an accepting disposition.
  bool validate() const;

  // Appends `stage` unless it is already recorded.
  void record_stage(SchemaProjectionValidationStageV2 stage);

  // Records `error` as the failure: its code and path (a schema mismatch's own reason and path, a
  // deliverable diagnostic's path, else "$"), the disposition its code implies, the input digest
  // as output, not eligible. Earlier moves, omissions and stages stay.
  void reject(const ToolProposalError& error);

  // The authoritative schema's privacy-safe reference of `schema_reference`.
  void bind_authoritative_schema(std::string_view schema_reference);

  // Marks the receipt eligible for its effect with `envelope`'s digest as output. Errors:
  // InvalidArguments (nothing changed) unless the disposition is unchanged, reconstructed or
  // missing; the digest's error (the evidence stage stays recorded).
  ToolProposalStatus commit_after_evidence_validation(
      const CapabilityToolProposalEnvelope& envelope);

  // Records a failure found after parsing.
  void reject_after_evidence_validation(SchemaProjectionReconstructionDispositionV2 disposition,
                                        std::string_view code, std::string_view path);

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SchemaProjectionReconstructionReceiptV2;
    return closed_record(
        "SchemaProjectionReconstructionReceiptV2", required(&T::schema_version, "schemaVersion"),
        required(&T::capability_id, "capabilityId"),
        required(&T::reconstruction_schema_sha256, "reconstructionSchemaSha256"),
        required(&T::authoritative_schema_sha256, "authoritativeSchemaSha256"),
        required(&T::input_sha256, "inputSha256"), required(&T::output_sha256, "outputSha256"),
        optional(&T::structured_output_diagnostic_ref, "structuredOutputDiagnosticRef")
            .omit_when_absent(),
        required(&T::disposition, "disposition"), required(&T::move_count, "moveCount"),
        required(&T::schema_moves, "schemaMoves"),
        required(&T::schema_paths_truncated, "schemaPathsTruncated"),
        defaulted(&T::omitted_schema_paths, "omittedSchemaPaths").omit_when_empty(),
        defaulted(&T::omitted_schema_path_count, "omittedSchemaPathCount"),
        defaulted(&T::omitted_schema_paths_truncated, "omittedSchemaPathsTruncated"),
        optional(&T::first_failing_path, "firstFailingPath").omit_when_absent(),
        optional(&T::failure_code, "failureCode").omit_when_absent(),
        required(&T::validation_stages_completed, "validationStagesCompleted"),
        optional(&T::clone_change, "cloneChange").omit_when_absent(),
        required(&T::effect_became_eligible, "effectBecameEligible"));
  }
};

}  // namespace vask::turns::tool_proposals
