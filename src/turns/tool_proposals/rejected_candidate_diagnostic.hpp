// What a refused tool proposal answer looked like, with nothing the model wrote in it: a digest of
// the whole answer, the JSON kinds of its main parts, counts, and privacy-safe member names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::size_t kMaxDiagnosticFieldNames = 16;
inline constexpr std::size_t kMaxDiagnosticShapes = 8;

struct RejectedCandidateProposalShapeV1 {
  std::uint8_t index = 0;
  std::string json_kind;
  std::vector<std::string> field_names;
  bool field_names_truncated = false;

  friend bool operator==(const RejectedCandidateProposalShapeV1&,
                         const RejectedCandidateProposalShapeV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RejectedCandidateProposalShapeV1;
    return closed_record("RejectedCandidateProposalShapeV1", required(&T::index, "index"),
                         required(&T::json_kind, "jsonKind"),
                         required(&T::field_names, "fieldNames"),
                         required(&T::field_names_truncated, "fieldNamesTruncated"));
  }
};

struct RejectedCandidateShapeDiagnosticV1 {
  std::uint16_t schema_version = 1;
  std::string attempt_kind;
  std::string candidate_sha256;
  std::string root_json_kind;
  std::vector<std::string> root_field_names;
  bool root_field_names_truncated = false;
  std::optional<std::string> root_title_json_kind;
  std::vector<std::string> root_title_field_names;
  std::optional<std::uint32_t> proposal_count;
  std::vector<RejectedCandidateProposalShapeV1> proposal_shapes;
  bool proposal_shapes_truncated = false;
  std::vector<std::string> first_argument_field_names;
  std::vector<std::string> source_backed_document_field_names;
  std::optional<std::uint32_t> source_backed_block_count;
  std::vector<std::vector<std::string>> source_backed_block_field_names;
  std::vector<std::string> expected_root_field_names;

  friend bool operator==(const RejectedCandidateShapeDiagnosticV1&,
                         const RejectedCandidateShapeDiagnosticV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RejectedCandidateShapeDiagnosticV1;
    return closed_record(
        "RejectedCandidateShapeDiagnosticV1", required(&T::schema_version, "schemaVersion"),
        required(&T::attempt_kind, "attemptKind"),
        required(&T::candidate_sha256, "candidateSha256"),
        required(&T::root_json_kind, "rootJsonKind"),
        required(&T::root_field_names, "rootFieldNames"),
        required(&T::root_field_names_truncated, "rootFieldNamesTruncated"),
        optional(&T::root_title_json_kind, "rootTitleJsonKind"),
        required(&T::root_title_field_names, "rootTitleFieldNames"),
        optional(&T::proposal_count, "proposalCount"),
        required(&T::proposal_shapes, "proposalShapes"),
        required(&T::proposal_shapes_truncated, "proposalShapesTruncated"),
        required(&T::first_argument_field_names, "firstArgumentFieldNames"),
        required(&T::source_backed_document_field_names, "sourceBackedDocumentFieldNames"),
        optional(&T::source_backed_block_count, "sourceBackedBlockCount"),
        required(&T::source_backed_block_field_names, "sourceBackedBlockFieldNames"),
        required(&T::expected_root_field_names, "expectedRootFieldNames"));
  }
};

// "null", "boolean", "number", "string", "array" or "object".
std::string_view json_kind_name(const foundation::Json& value);

struct BoundedFieldNames {
  std::vector<std::string> names;  // the 16 smallest in byte order, each made privacy-safe
  bool truncated = false;          // more than 16 members, or a name over 64 characters
};

// The member names of an object (none for any other value).
BoundedFieldNames bounded_diagnostic_field_names(const foundation::Json& value);

// {"type": kind} for a non-object; for an object, "type", then "fields" (the kind of each
// expected member present, in expected order), "unknownFieldCount" and "safeUnknownFields" (at
// most 16 unexpected names in member order that are empty or an ASCII letter or digit followed by
// letters, digits, "_" and "-", up to 64 bytes).
foundation::Json object_shape_signature(const foundation::Json& value,
                                        const std::vector<std::string>& expected_names);

// The diagnostic of a refused answer `model_text`. Never fails.
RejectedCandidateShapeDiagnosticV1 rejected_candidate_shape_diagnostic(
    std::string_view model_text, std::string_view attempt_kind);

}  // namespace vask::turns::tool_proposals
