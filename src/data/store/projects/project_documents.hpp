// A project's imported documents: the private folder that holds their copies, the listing, the
// journaled import of staged and extracted files (moved into the folder as 0600 copies, one row
// and its search chunks per content digest) and its replay by operation id.
//
// Thread safety: every call opens its own connection; the import's database work runs under the
// store's write lock inside the journal, its file moves before that lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"
#include "execution/documents/qa/project_document_chunks.hpp"

namespace vask::data::store {

inline constexpr std::string_view kProjectDocumentsFolder = "project-documents";
inline constexpr std::size_t kProjectDocumentBatchMax = 12;
inline constexpr std::string_view kProjectDocumentStoreUnavailable =
    "project_document_store_unavailable";
inline constexpr std::string_view kPrivateCopyChanged = "project_document_private_copy_changed";
inline constexpr std::string_view kPrivateCopyInvalid = "project_document_private_copy_invalid";

using ProjectDocumentList = std::vector<ProjectDocumentRecord>;
using ProjectDocumentImport = std::expected<MutationResult<ProjectDocumentList>, NativeDataError>;

// "<data root>/project-documents/<project id>". Computes the path only. The id is validated
// ("project_" prefix, entity "project_document", field "projectId") and must be one plain path
// component, else "data_invalid_field"; "project_document_store_unavailable" without a data root.
std::expected<std::filesystem::path, NativeDataError> project_document_storage_root(
    const DataStore& store, std::string_view project_id);

// The folder that holds every project's folder.
std::filesystem::path project_documents_folder(const DataStore& store);

// Maps a listing row (eleven columns, document_id..updated_at_ms without private_path and
// extracted_markdown). Metadata that does not decode, or that names another format than the
// column, is the database layer's conversion error.
SqlResult<ProjectDocumentRecord> project_document_row(const Statement& row);

// The project's documents, newest change first, ties by id; no id check.
std::expected<ProjectDocumentList, NativeDataError> list_project_documents_in(
    Connection& connection, std::string_view project_id);

// Validates the id and lists on a connection of its own; an unknown project lists nothing.
std::expected<ProjectDocumentList, NativeDataError> list_project_documents(
    const DataStore& store, std::string_view project_id);

// Upserts the chunk rows of one document, by (document, ordinal). Stops at the first failure,
// a constraint violation being "data_conflict" for "project_document_chunk".
std::expected<void, NativeDataError> insert_project_document_chunks(
    Connection& connection, std::string_view project_id,
    const std::vector<execution::documents::qa::IndexedProjectDocumentChunk>& chunks,
    std::int64_t created_at_ms);

// "project.documents.import" of 1 to 12 staged files (the private_path of each is its staged
// copy). Checks everything and reads the project before touching a file, then moves each new
// content into the project's folder (a duplicate's staged file is removed), and journals the rows
// and chunks. The value is the project's whole document list. When the journal fails without
// committing, the copies this call moved are removed, except one a committed row names.
// Errors: the id checks; "project_document_count_invalid"; "project_document_extraction_required";
// "data_not_found" for "project"; "project_document_private_copy_changed" or "_invalid" for an
// existing copy with other bytes, or that is not a regular file; "data_storage_failed" for file
// failures; the journal's.
ProjectDocumentImport insert_project_documents(
    const DataStore& store, std::string_view operation_id, std::string_view project_id,
    std::vector<attachments::contracts::PersistedAttachment> documents);

// The committed result of an earlier import under `operation_id` (receipt replayed), or nullopt.
std::expected<std::optional<MutationResult<ProjectDocumentList>>, NativeDataError>
replay_project_document_import(const DataStore& store, std::string_view operation_id);

}  // namespace vask::data::store
