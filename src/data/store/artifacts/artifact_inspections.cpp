#include "data/store/artifacts/artifact_inspections.hpp"

#include <array>
#include <filesystem>
#include <limits>
#include <utility>

#include "data/store/artifacts/artifact_index.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::data::store::artifact_inspection_store {

namespace {

constexpr std::string_view kInvalid = "artifact_inspection_projection_invalid";
constexpr std::uint64_t kByteBound = artifact_store::kProductIndexByteBound;

std::unexpected<NativeDataError> invalid(std::string_view diagnostic) {
  return std::unexpected(NativeDataError::make(kInvalid, diagnostic));
}

const std::string kSelectProjection =
    "SELECT " + std::string(artifact_store::kQualifiedArtifactColumns) +
    ",i.operation_id,i.effect_digest,i.artifact_key,i.selection_digest,i.page_count,"
    "i.sheet_count,i.slide_count,i.formula_count,i.preview_key,i.preview_sha256,"
    "i.preview_byte_length,i.preview_width,i.preview_height,i.renderer_id,i.renderer_sha256 "
    "FROM artifact_inspections i JOIN artifacts a ON a.artifact_id=i.artifact_id WHERE i.";

SqlResult<std::uint32_t> u32_column(const Statement& row, int column) {
  auto value = row.column_i64(column);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(
        SqlError::conversion(column, "INTEGER", "value is outside the unsigned 32-bit range"));
  }
  return static_cast<std::uint32_t>(*value);
}

SqlResult<std::optional<std::uint32_t>> optional_u32_column(const Statement& row, int column) {
  auto value = row.column_optional_i64(column);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return std::optional<std::uint32_t>();
  auto checked = u32_column(row, column);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return std::optional<std::uint32_t>(*checked);
}

SqlResult<ArtifactInspectionProjectionRecord> projection_row(const Statement& row) {
  auto artifact = artifact_store::artifact_row(row);
  if (!artifact) return std::unexpected(std::move(artifact.error()));
  ArtifactInspectionProjectionRecord record;
  record.artifact = std::move(*artifact);
  auto texts = read_columns<std::string, std::string, std::string, std::string>(row, 11);
  if (!texts) return std::unexpected(std::move(texts.error()));
  std::tie(record.operation_id, record.effect_digest, record.artifact_key,
           record.selection_digest) = std::move(*texts);
  std::optional<SqlError> failure;
  const auto take = [&](auto result, auto& out) {
    if (failure) return;
    if (!result) {
      failure = std::move(result.error());
      return;
    }
    out = std::move(*result);
  };
  take(optional_u32_column(row, 15), record.page_count);
  take(optional_u32_column(row, 16), record.sheet_count);
  take(optional_u32_column(row, 17), record.slide_count);
  take(u32_column(row, 18), record.formula_count);
  take(row.column_text(19), record.preview_key);
  take(row.column_text(20), record.preview_sha256);
  take(row.column_u64(21), record.preview_byte_length);
  take(u32_column(row, 22), record.preview_width);
  take(u32_column(row, 23), record.preview_height);
  take(row.column_text(24), record.renderer_id);
  take(row.column_text(25), record.renderer_sha256);
  if (failure) return std::unexpected(std::move(*failure));
  return record;
}

std::expected<std::optional<ArtifactInspectionProjectionRecord>, NativeDataError> select_projection(
    Connection& connection, std::string_view column, std::string_view value) {
  auto record = query_single_row(connection, kSelectProjection + std::string(column) + "=?1",
                                 projection_row, value);
  if (record) return std::optional(std::move(*record));
  if (record.error().kind == SqlErrorKind::no_row) {
    return std::optional<ArtifactInspectionProjectionRecord>();
  }
  return std::unexpected(record.error().storage());
}

bool within(std::uint64_t value, std::uint64_t low, std::uint64_t high) {
  return value >= low && value <= high;
}

std::string artifact_id_of(const ArtifactInspectionProjection& request) {
  return "artifact_" + request.artifact_key.substr(0, 32);
}

std::optional<std::int64_t> widened(const std::optional<std::uint32_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

// The project an inspection is bound to: the chat's own, which must agree with the request.
std::expected<std::optional<std::string>, NativeDataError> validated_project_binding(
    Connection& connection, const ArtifactInspectionProjection& request) {
  if (request.project_id) {
    auto active = query_single_row(
        connection, "SELECT 1 FROM projects WHERE project_id=?1 AND archived_at_ms IS NULL",
        [](const Statement& row) { return row.column_i64(0); }, *request.project_id);
    if (!active) {
      if (active.error().kind == SqlErrorKind::no_row) {
        return std::unexpected(NativeDataError::not_found("project"));
      }
      return std::unexpected(active.error().storage());
    }
  }
  if (!request.session_id) return request.project_id;
  auto owner = query_single_row(
      connection,
      "SELECT project_id FROM chat_sessions WHERE session_id=?1 AND archived_at_ms IS NULL",
      [](const Statement& row) { return row.column_optional_text(0); }, *request.session_id);
  if (!owner) {
    if (owner.error().kind == SqlErrorKind::no_row) {
      return std::unexpected(NativeDataError::not_found("chat_session"));
    }
    return std::unexpected(owner.error().storage());
  }
  if (*owner != request.project_id) return invalid("chat and project document bindings do not match");
  return std::move(*owner);
}

// The stored projection of the request's operation: the replay when it matches, else a conflict.
ProjectionOutcome replayed(ArtifactInspectionProjectionRecord stored,
                           const ArtifactInspectionProjection& request) {
  if (projection_matches(stored, request)) return stored;
  return std::unexpected(
      NativeDataError::make("artifact_inspection_projection_conflict",
                            "this operation is already bound to different document evidence"));
}

ProjectionOutcome write_projection(Connection& connection,
                                   const ArtifactInspectionProjection& request) {
  auto transaction = Transaction::begin(connection);
  if (!transaction) return std::unexpected(transaction.error().storage());
  // A projection of the same operation committed meanwhile is the replay.
  auto earlier = select_projection(connection, "operation_id", request.operation_id);
  if (!earlier) return std::unexpected(std::move(earlier.error()));
  if (*earlier) return replayed(std::move(**earlier), request);
  auto project = validated_project_binding(connection, request);
  if (!project) return std::unexpected(std::move(project.error()));
  const std::string artifact_id = artifact_id_of(request);
  const std::int64_t now_ms = foundation::unix_time_ms_i64();
  auto artifact = execute_counted(
      connection,
      "INSERT INTO artifacts(artifact_id,project_id,session_id,kind,display_name,canonical_path,"
      "byte_length,sha256,verification_state,created_at_ms,verified_at_ms) "
      "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,'verified',?9,?9)",
      artifact_id, *project, request.session_id, request.kind, request.display_name,
      request.canonical_path, static_cast<std::int64_t>(request.artifact_byte_length),
      request.artifact_digest, now_ms);
  if (!artifact) return std::unexpected(std::move(artifact.error()));
  auto inspection = execute_counted(
      connection,
      "INSERT INTO artifact_inspections(artifact_id,artifact_key,operation_id,effect_digest,"
      "selection_digest,page_count,sheet_count,slide_count,formula_count,preview_key,"
      "preview_sha256,preview_byte_length,preview_width,preview_height,renderer_id,"
      "renderer_sha256,created_at_ms) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,"
      "?16,?17)",
      artifact_id, request.artifact_key, request.operation_id, request.effect_digest,
      request.selection_digest, widened(request.page_count), widened(request.sheet_count),
      widened(request.slide_count), static_cast<std::int64_t>(request.formula_count),
      request.preview_key, request.preview_digest,
      static_cast<std::int64_t>(request.preview_byte_length),
      static_cast<std::int64_t>(request.preview_width),
      static_cast<std::int64_t>(request.preview_height), request.renderer_id,
      request.renderer_digest, now_ms);
  if (!inspection) return std::unexpected(std::move(inspection.error()));
  auto stored = select_projection(connection, "artifact_id", artifact_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored) return invalid("committed projection is missing");
  if (!projection_matches(**stored, request)) {
    return invalid("committed projection does not match native evidence");
  }
  if (auto committed = transaction->commit(); !committed) {
    return std::unexpected(committed.error().storage());
  }
  return std::move(**stored);
}

template <class Body>
auto with_write_lock(const DataStore& store, Body body) {
  using Result = std::invoke_result_t<Body&, Connection&>;
  return with_write_locked_connection(
      store, body, [](const AccessFailure& failure) -> Result { return std::unexpected(failure.error); });
}

}  // namespace

std::expected<void, NativeDataError> validate_projection(
    const ArtifactInspectionProjection& request) {
  if (auto operation = validate_operation_id(request.operation_id); !operation) {
    return std::unexpected(std::move(operation.error()));
  }
  const std::array<std::pair<const std::string*, std::string_view>, 7> digests = {{
      {&request.effect_digest, "effect digest"},
      {&request.artifact_key, "artifact key"},
      {&request.artifact_digest, "artifact digest"},
      {&request.selection_digest, "selection digest"},
      {&request.preview_key, "preview key"},
      {&request.preview_digest, "preview digest"},
      {&request.renderer_digest, "renderer digest"},
  }};
  for (const auto& [digest, name] : digests) {
    if (!foundation::is_lower_hex_digest(*digest)) return invalid(name);
  }
  if (request.project_id) {
    if (auto id = validate_entity_id(*request.project_id, "project_", "artifact", "projectId"); !id) {
      return std::unexpected(std::move(id.error()));
    }
  }
  if (request.session_id) {
    if (auto id = validate_entity_id(*request.session_id, "chat_", "artifact", "sessionId"); !id) {
      return std::unexpected(std::move(id.error()));
    }
  }
  constexpr std::array<std::string_view, 4> kKinds = {"pdf", "docx", "xlsx", "pptx"};
  const std::string_view name = foundation::trim_white_space(request.display_name);
  const std::string_view renderer = foundation::trim_white_space(request.renderer_id);
  const bool fields_valid =
      std::ranges::find(kKinds, request.kind) != kKinds.end() && !name.empty() &&
      request.display_name.size() <= 512 && !foundation::has_control_character(request.display_name) &&
      std::filesystem::path(request.canonical_path).is_absolute() &&
      within(request.artifact_byte_length, 1, kByteBound) &&
      within(request.preview_byte_length, 1, kByteBound) &&
      within(request.preview_width, 64, 4096) && within(request.preview_height, 64, 4096) &&
      !renderer.empty() && request.renderer_id.size() <= 256;
  if (!fields_valid) return invalid("document projection fields are invalid");
  return {};
}

bool projection_matches(const ArtifactInspectionProjectionRecord& record,
                        const ArtifactInspectionProjection& request) {
  const ArtifactRecord& artifact = record.artifact;
  return artifact.artifact_id == artifact_id_of(request) &&
         artifact.project_id == request.project_id && artifact.session_id == request.session_id &&
         artifact.kind == request.kind && artifact.display_name == request.display_name &&
         artifact.canonical_path == request.canonical_path &&
         artifact.byte_length == request.artifact_byte_length &&
         artifact.sha256 == request.artifact_digest && artifact.verification_state == "verified" &&
         record.operation_id == request.operation_id &&
         record.effect_digest == request.effect_digest &&
         record.artifact_key == request.artifact_key &&
         record.selection_digest == request.selection_digest &&
         record.page_count == request.page_count && record.sheet_count == request.sheet_count &&
         record.slide_count == request.slide_count &&
         record.formula_count == request.formula_count &&
         record.preview_key == request.preview_key &&
         record.preview_sha256 == request.preview_digest &&
         record.preview_byte_length == request.preview_byte_length &&
         record.preview_width == request.preview_width &&
         record.preview_height == request.preview_height &&
         record.renderer_id == request.renderer_id &&
         record.renderer_sha256 == request.renderer_digest;
}

ProjectionOutcome project_artifact_inspection(const DataStore& store,
                                              ArtifactInspectionProjection request) {
  if (auto valid = validate_projection(request); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  auto earlier = artifact_inspection_for_operation(store, request.operation_id);
  if (!earlier) return std::unexpected(std::move(earlier.error()));
  if (*earlier) return replayed(std::move(**earlier), request);
  return with_write_lock(store, [&](Connection& connection) {
    return write_projection(connection, request);
  });
}

ProjectionOutcome artifact_inspection_for_artifact(const DataStore& store,
                                                   std::string_view artifact_id) {
  return with_connection(store, [&](Connection& connection) -> ProjectionOutcome {
    auto found = select_projection(connection, "artifact_id", artifact_id);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::unexpected(NativeDataError::not_found("artifact_inspection"));
    return std::move(**found);
  });
}

std::expected<std::optional<ArtifactInspectionProjectionRecord>, NativeDataError>
artifact_inspection_for_operation(const DataStore& store, std::string_view operation_id) {
  return with_connection(store, [&](Connection& connection) {
    return select_projection(connection, "operation_id", operation_id);
  });
}

ProjectionOutcome verify_artifact_inspection_projection(const DataStore& store,
                                                        std::string_view artifact_key,
                                                        std::string_view effect_digest) {
  if (!foundation::is_lower_hex_digest(artifact_key)) return invalid("artifact key");
  if (!foundation::is_lower_hex_digest(effect_digest)) return invalid("effect digest");
  return with_connection(store, [&](Connection& connection) -> ProjectionOutcome {
    auto found = select_projection(connection, "artifact_key", artifact_key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::unexpected(NativeDataError::not_found("artifact_inspection"));
    if ((*found)->effect_digest != effect_digest) {
      return invalid("document projection is bound to different effect evidence");
    }
    return std::move(**found);
  });
}

std::expected<bool, NativeDataError> rollback_artifact_inspection_projection(
    const DataStore& store, std::string_view operation_id, std::string_view effect_digest,
    std::string_view artifact_key) {
  auto operation = validate_operation_id(operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  if (!foundation::is_lower_hex_digest(effect_digest)) return invalid("effect digest");
  if (!foundation::is_lower_hex_digest(artifact_key)) return invalid("artifact key");
  return with_write_lock(store, [&](Connection& connection) -> std::expected<bool, NativeDataError> {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::unexpected(transaction.error().storage());
    auto artifact_id = query_single_row(
        connection,
        "SELECT artifact_id FROM artifact_inspections WHERE operation_id=?1 AND "
        "effect_digest=?2 AND artifact_key=?3",
        [](const Statement& row) { return row.column_text(0); }, *operation, effect_digest,
        artifact_key);
    if (!artifact_id) {
      if (artifact_id.error().kind != SqlErrorKind::no_row) {
        return std::unexpected(artifact_id.error().storage());
      }
      if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error().storage());
      }
      return false;
    }
    auto removed = execute_counted(connection,
                       "DELETE FROM artifacts WHERE artifact_id=?1 AND EXISTS(SELECT 1 FROM "
                       "artifact_inspections WHERE artifact_id=?1 AND operation_id=?2 AND "
                       "effect_digest=?3 AND artifact_key=?4)",
                       *artifact_id, *operation, effect_digest, artifact_key);
    if (!removed) return std::unexpected(std::move(removed.error()));
    if (*removed != 1) {
      return std::unexpected(NativeDataError::make(
          kInvalid, "exact document projection rollback did not remove one artifact"));
    }
    if (auto committed = transaction->commit(); !committed) {
      return std::unexpected(committed.error().storage());
    }
    return true;
  });
}

}  // namespace vask::data::store::artifact_inspection_store
