// The inspection projection of an added document: one verified artifact entry plus the row that
// binds it to the operation, the effect and the evidence (digests, counts, preview, renderer)
// that produced it. Idempotent per operation id, looked up by artifact, operation or artifact
// key, verified against its effect, and rolled back exactly.
//
// Thread safety: lookups read without the write lock; projecting and rolling back hold it. A
// projection looks its operation up again inside its transaction, so two concurrent projections
// of one operation give one entry and the second answers it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store::artifact_inspection_store {

struct ArtifactInspectionProjection {
  std::string operation_id;
  std::string effect_digest;
  std::string artifact_key;
  std::string kind;  // "pdf", "docx", "xlsx" or "pptx"
  std::string display_name;
  std::string canonical_path;  // of the private copy
  std::string artifact_digest;
  std::string selection_digest;
  std::string preview_key;
  std::string preview_digest;
  std::string renderer_id;
  std::string renderer_digest;
  std::optional<std::string> project_id;
  std::optional<std::string> session_id;
  std::optional<std::uint32_t> page_count;
  std::optional<std::uint32_t> sheet_count;
  std::optional<std::uint32_t> slide_count;
  std::uint64_t artifact_byte_length = 0;
  std::uint64_t preview_byte_length = 0;
  std::uint32_t formula_count = 0;
  std::uint32_t preview_width = 0;
  std::uint32_t preview_height = 0;
};

struct ArtifactInspectionProjectionRecord {
  ArtifactRecord artifact;
  std::string operation_id;
  std::string effect_digest;
  std::string artifact_key;
  std::string selection_digest;
  std::optional<std::uint32_t> page_count;
  std::optional<std::uint32_t> sheet_count;
  std::optional<std::uint32_t> slide_count;
  std::uint32_t formula_count = 0;
  std::string preview_key;
  std::string preview_sha256;
  std::uint64_t preview_byte_length = 0;
  std::uint32_t preview_width = 0;
  std::uint32_t preview_height = 0;
  std::string renderer_id;
  std::string renderer_sha256;

  friend bool operator==(const ArtifactInspectionProjectionRecord&,
                         const ArtifactInspectionProjectionRecord&) = default;
};

using ProjectionOutcome = std::expected<ArtifactInspectionProjectionRecord, NativeDataError>;

// Checks the request: operation id, the seven digests and keys (64 lower-case hex), the ids, the
// document fields. "artifact_inspection_projection_invalid" naming what failed.
std::expected<void, NativeDataError> validate_projection(const ArtifactInspectionProjection& request);

// Whether `record` is exactly what `request` would write (times aside).
bool projection_matches(const ArtifactInspectionProjectionRecord& record,
                        const ArtifactInspectionProjection& request);

// Projects the document once per operation id; the same request again returns the stored record.
// Errors: the validation's; "artifact_inspection_projection_conflict" for another request under
// the operation id; "data_not_found" for "project" or "chat_session" (missing or archived);
// "artifact_inspection_projection_invalid" when chat and project disagree or the read-back
// differs; "data_lock_failed"; "data_storage_failed".
ProjectionOutcome project_artifact_inspection(const DataStore& store,
                                              ArtifactInspectionProjection request);

// The projection of an artifact; "data_not_found" for "artifact_inspection".
ProjectionOutcome artifact_inspection_for_artifact(const DataStore& store,
                                                   std::string_view artifact_id);

// The projection of an operation, or nullopt.
std::expected<std::optional<ArtifactInspectionProjectionRecord>, NativeDataError>
artifact_inspection_for_operation(const DataStore& store, std::string_view operation_id);

// The projection with `artifact_key` once it is shown to belong to `effect_digest`.
ProjectionOutcome verify_artifact_inspection_projection(const DataStore& store,
                                                        std::string_view artifact_key,
                                                        std::string_view effect_digest);

// Removes the projection while that exact binding holds: true when removed, false when there was
// none.
std::expected<bool, NativeDataError> rollback_artifact_inspection_projection(
    const DataStore& store, std::string_view operation_id, std::string_view effect_digest,
    std::string_view artifact_key);

}  // namespace vask::data::store::artifact_inspection_store
