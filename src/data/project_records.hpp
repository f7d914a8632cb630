// Projects, their documents and scratchpad, and the artifacts the assistant generated, as they
// travel between the project store, the data commands and the mutation journal, with the requests
// of the project writes. The records check shape and types only; lengths, identifier prefixes and
// states are the project store's to enforce when it writes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/enumerations.hpp"
#include "execution/documents/document_metadata.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::data {

// The format of an imported document, as its extraction recognised it.
using execution::documents::DocumentFormat;

// One project with the number of chats, workflows, documents and artifacts that name it
// (archived ones included), counted by the store each time it reads the project.
struct ProjectRecord {
  std::string project_id;  // "project_…"
  std::string name;
  std::string description;
  ProjectDataPolicy data_policy = ProjectDataPolicy::local_only;
  std::string instructions;
  std::optional<std::int64_t> archived_at_ms;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;
  std::uint64_t conversation_count = 0;
  std::uint64_t workflow_count = 0;
  std::uint64_t document_count = 0;
  std::uint64_t artifact_count = 0;

  friend bool operator==(const ProjectRecord&, const ProjectRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProjectRecord;
    return open_record("ProjectRecord",
                       required(&T::project_id, "projectId"),
                       required(&T::name, "name"),
                       required(&T::description, "description"),
                       required(&T::data_policy, "dataPolicy"),
                       required(&T::instructions, "instructions"),
                       optional(&T::archived_at_ms, "archivedAtMs"),
                       required(&T::created_at_ms, "createdAtMs"),
                       required(&T::updated_at_ms, "updatedAtMs"),
                       required(&T::conversation_count, "conversationCount"),
                       required(&T::workflow_count, "workflowCount"),
                       required(&T::document_count, "documentCount"),
                       required(&T::artifact_count, "artifactCount"));
  }
};

// One document imported into a project, with the summary of its extraction.
struct ProjectDocumentRecord {
  std::string document_id;  // "project_document_…"
  std::string project_id;
  std::string display_name;
  std::string media_type;
  DocumentFormat format = DocumentFormat::text;
  std::uint64_t byte_length = 0;
  std::string sha256;             // of the document's bytes; unique within the project
  std::string extraction_status;  // "complete" or "indexed"
  std::optional<std::uint64_t> page_count;
  std::optional<std::uint64_t> sheet_count;
  std::vector<std::string> sheet_names;
  std::uint64_t table_count = 0;
  std::uint64_t column_count = 0;
  std::uint64_t row_count = 0;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;

  friend bool operator==(const ProjectDocumentRecord&, const ProjectDocumentRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProjectDocumentRecord;
    return open_record("ProjectDocumentRecord",
                       required(&T::document_id, "documentId"),
                       required(&T::project_id, "projectId"),
                       required(&T::display_name, "displayName"),
                       required(&T::media_type, "mediaType"),
                       required(&T::format, "format"),
                       required(&T::byte_length, "byteLength"),
                       required(&T::sha256, "sha256"),
                       required(&T::extraction_status, "extractionStatus"),
                       optional(&T::page_count, "pageCount"),
                       optional(&T::sheet_count, "sheetCount"),
                       required(&T::sheet_names, "sheetNames"),
                       required(&T::table_count, "tableCount"),
                       required(&T::column_count, "columnCount"),
                       required(&T::row_count, "rowCount"),
                       required(&T::created_at_ms, "createdAtMs"),
                       required(&T::updated_at_ms, "updatedAtMs"));
  }
};

// A project's working scratchpad; revision counts its changes from 0.
struct ProjectScratchpadRecord {
  std::string project_id;
  std::string markdown;
  std::uint64_t revision = 0;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;

  friend bool operator==(const ProjectScratchpadRecord&,
                         const ProjectScratchpadRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProjectScratchpadRecord;
    return open_record("ProjectScratchpadRecord",
                       required(&T::project_id, "projectId"),
                       required(&T::markdown, "markdown"),
                       required(&T::revision, "revision"),
                       required(&T::created_at_ms, "createdAtMs"),
                       required(&T::updated_at_ms, "updatedAtMs"));
  }
};

// A project whose deletion is staged and can still be undone.
struct RecoverableProjectDeletionRecord {
  ProjectRecord project;  // as it was when the deletion was staged
  std::int64_t deleted_at_ms = 0;
  std::int64_t purge_after_ms = 0;

  friend bool operator==(const RecoverableProjectDeletionRecord&,
                         const RecoverableProjectDeletionRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RecoverableProjectDeletionRecord;
    return open_record("RecoverableProjectDeletionRecord",
                       required(&T::project, "project"),
                       required(&T::deleted_at_ms, "deletedAtMs"),
                       required(&T::purge_after_ms, "purgeAfterMs"));
  }
};

// One file the assistant generated and verified. Its canonical path is read (object key
// "canonicalPath", or the sixth of the eleven array elements; empty when absent) but never
// written: the written object has the other ten keys.
struct ArtifactRecord {
  std::string artifact_id;  // "artifact_…"
  std::optional<std::string> project_id;
  std::optional<std::string> session_id;
  std::string kind;
  std::string display_name;
  std::string canonical_path;
  std::uint64_t byte_length = 0;
  std::string sha256;
  std::string verification_state;  // "verified", "missing" or "changed"
  std::int64_t created_at_ms = 0;
  std::int64_t verified_at_ms = 0;

  friend bool operator==(const ArtifactRecord&, const ArtifactRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ArtifactRecord;
    return open_record("ArtifactRecord",
                       required(&T::artifact_id, "artifactId"),
                       optional(&T::project_id, "projectId"),
                       optional(&T::session_id, "sessionId"),
                       required(&T::kind, "kind"),
                       required(&T::display_name, "displayName"),
                       defaulted(&T::canonical_path, "canonicalPath").never_written(),
                       required(&T::byte_length, "byteLength"),
                       required(&T::sha256, "sha256"),
                       required(&T::verification_state, "verificationState"),
                       required(&T::created_at_ms, "createdAtMs"),
                       required(&T::verified_at_ms, "verifiedAtMs"));
  }
};

// The result of making a staged artifact deletion final.
struct ArtifactDeletionRecord {
  std::uint16_t schema_version = 1;
  std::string artifact_id;
  bool removed = true;
  std::int64_t removed_at_ms = 0;

  friend bool operator==(const ArtifactDeletionRecord&, const ArtifactDeletionRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ArtifactDeletionRecord;
    return open_record("ArtifactDeletionRecord",
                       required(&T::schema_version, "schemaVersion"),
                       required(&T::artifact_id, "artifactId"),
                       required(&T::removed, "removed"),
                       required(&T::removed_at_ms, "removedAtMs"));
  }
};

// The result of clearing stale artifact records.
struct ClearedStaleArtifactsRecord {
  std::uint16_t schema_version = 1;
  std::uint64_t removed_count = 0;
  std::int64_t removed_at_ms = 0;

  friend bool operator==(const ClearedStaleArtifactsRecord&,
                         const ClearedStaleArtifactsRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ClearedStaleArtifactsRecord;
    return open_record("ClearedStaleArtifactsRecord",
                       required(&T::schema_version, "schemaVersion"),
                       required(&T::removed_count, "removedCount"),
                       required(&T::removed_at_ms, "removedAtMs"));
  }
};

// An artifact whose deletion is staged and can still be undone.
struct RecoverableArtifactDeletionRecord {
  ArtifactRecord artifact;  // as it was when the deletion was staged
  std::int64_t deleted_at_ms = 0;
  std::int64_t purge_after_ms = 0;

  friend bool operator==(const RecoverableArtifactDeletionRecord&,
                         const RecoverableArtifactDeletionRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RecoverableArtifactDeletionRecord;
    return open_record("RecoverableArtifactDeletionRecord",
                       required(&T::artifact, "artifact"),
                       required(&T::deleted_at_ms, "deletedAtMs"),
                       required(&T::purge_after_ms, "purgeAfterMs"));
  }
};

// The argument of project creation; description defaults to empty, the policy to local_only.
struct CreateProjectRequest {
  std::string operation_id;
  std::string name;
  std::string description;
  ProjectDataPolicy data_policy = ProjectDataPolicy::local_only;

  friend bool operator==(const CreateProjectRequest&, const CreateProjectRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CreateProjectRequest;
    return closed_record("CreateProjectRequest",
                         required(&T::operation_id, "operationId"),
                         required(&T::name, "name"),
                         defaulted(&T::description, "description"),
                         defaulted(&T::data_policy, "dataPolicy"));
  }
};

// The argument of a project update, which replaces name, description and policy as a whole.
struct UpdateProjectRequest {
  std::string operation_id;
  std::string project_id;
  std::string name;
  std::string description;
  ProjectDataPolicy data_policy = ProjectDataPolicy::local_only;

  friend bool operator==(const UpdateProjectRequest&, const UpdateProjectRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = UpdateProjectRequest;
    return closed_record("UpdateProjectRequest",
                         required(&T::operation_id, "operationId"),
                         required(&T::project_id, "projectId"),
                         required(&T::name, "name"),
                         required(&T::description, "description"),
                         required(&T::data_policy, "dataPolicy"));
  }
};

// The argument of a scratchpad update. Without a section, content replaces the whole scratchpad;
// with one, it replaces (or adds) the section under the level-2 heading of that name.
struct UpdateProjectScratchpadRequest {
  std::string operation_id;
  std::string project_id;
  std::optional<std::string> section;
  std::string content;

  friend bool operator==(const UpdateProjectScratchpadRequest&,
                         const UpdateProjectScratchpadRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = UpdateProjectScratchpadRequest;
    return closed_record("UpdateProjectScratchpadRequest",
                         required(&T::operation_id, "operationId"),
                         required(&T::project_id, "projectId"),
                         optional(&T::section, "section"),
                         required(&T::content, "content"));
  }
};

// The argument of archiving (archived true) or restoring (false) a project.
struct ArchiveProjectRequest {
  std::string operation_id;
  std::string project_id;
  bool archived = false;

  friend bool operator==(const ArchiveProjectRequest&, const ArchiveProjectRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ArchiveProjectRequest;
    return closed_record("ArchiveProjectRequest", required(&T::operation_id, "operationId"),
                         required(&T::project_id, "projectId"), required(&T::archived, "archived"));
  }
};

// The argument of replacing a project's standing instructions; empty text clears them.
struct SetProjectInstructionsRequest {
  std::string operation_id;
  std::string project_id;
  std::string instructions;

  friend bool operator==(const SetProjectInstructionsRequest&,
                         const SetProjectInstructionsRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SetProjectInstructionsRequest;
    return closed_record("SetProjectInstructionsRequest",
                         required(&T::operation_id, "operationId"),
                         required(&T::project_id, "projectId"),
                         required(&T::instructions, "instructions"));
  }
};

// The argument of staging, undoing and committing a project deletion.
struct DeleteProjectRequest {
  std::string operation_id;
  std::string project_id;

  friend bool operator==(const DeleteProjectRequest&, const DeleteProjectRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DeleteProjectRequest;
    return closed_record("DeleteProjectRequest", required(&T::operation_id, "operationId"),
                         required(&T::project_id, "projectId"));
  }
};

// The argument of staging, undoing and committing an artifact deletion.
struct DeleteArtifactRequest {
  std::string operation_id;
  std::string artifact_id;

  friend bool operator==(const DeleteArtifactRequest&, const DeleteArtifactRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DeleteArtifactRequest;
    return closed_record("DeleteArtifactRequest", required(&T::operation_id, "operationId"),
                         required(&T::artifact_id, "artifactId"));
  }
};

// The argument of clearing the artifacts whose files no longer verify.
struct ClearStaleArtifactsRequest {
  std::string operation_id;

  friend bool operator==(const ClearStaleArtifactsRequest&,
                         const ClearStaleArtifactsRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ClearStaleArtifactsRequest;
    return closed_record("ClearStaleArtifactsRequest", required(&T::operation_id, "operationId"));
  }
};

}  // namespace vask::data
