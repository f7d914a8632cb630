// The two reads over a project's documents that do more than list them: the chunk feed of search
// and cited answers (built from the stored Markdown the first time a project without any chunk is
// searched) and the loader of 2 to 5 documents for a comparison, each checked against its private
// copy on disk.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"
#include "execution/documents/document_metadata.hpp"
#include "execution/documents/qa/project_document_chunks.hpp"

namespace vask::data::store {

using execution::documents::qa::StoredProjectDocumentChunk;

// A document for a comparison: its record, decoded metadata and extracted Markdown.
struct ProjectDocumentSource {
  ProjectDocumentRecord record;
  execution::documents::DocumentMetadata metadata;
  std::string markdown;
};

// The columns that stored_chunk_row maps, over the chunk table `c` joined with its document `d`.
inline constexpr std::string_view kStoredChunkColumns =
    "SELECT c.chunk_id,c.document_id,d.display_name,c.page_number,c.heading,c.content,"
    "c.content_sha256,c.lexical_terms_json,c.semantic_terms_json";

// The stored term list in `column`: a JSON array of texts, else the database layer's conversion
// error.
SqlResult<std::vector<std::string>> terms_column(const Statement& row, int column);

// Maps a row of kStoredChunkColumns; a term column that is not a list of texts is the database
// layer's conversion error.
SqlResult<StoredProjectDocumentChunk> stored_chunk_row(const Statement& row);

// The project's chunks, newest document first, then by document and ordinal. Takes no lock.
// Requires: `project_id` has been validated. Errors: "data_storage_failed" (a term column that is
// not a list of texts included).
std::expected<std::vector<StoredProjectDocumentChunk>, NativeDataError>
read_project_document_chunks(const DataStore& store, std::string_view project_id);

// When the project has no chunk rows at all, builds them for every document lacking them, under
// the write lock and in one transaction. Requires: `project_id` has been validated. Errors: as
// project_document_chunks, without the id check.
std::expected<void, NativeDataError> ensure_project_document_chunks(const DataStore& store,
                                                                   std::string_view project_id);

// The project's chunks; when it has none, first builds them for every document lacking them,
// under the write lock and in one transaction. Errors: the id check; "data_store_busy" when the
// lock is broken; "data_corrupt" for undecodable metadata; "data_conflict" for
// "project_document_chunk"; "data_storage_failed".
std::expected<std::vector<StoredProjectDocumentChunk>, NativeDataError> project_document_chunks(
    const DataStore& store, std::string_view project_id);

// 2 to 5 distinct documents of the project in the order of `document_ids`, each private copy a
// regular file inside the project's folder with its stored digest. Errors:
// "project_document_comparison_count_invalid", "project_document_comparison_duplicate", the id
// checks, "data_not_found" for "project_document", "data_corrupt" (metadata, format),
// "project_document_private_copy_invalid", "project_document_private_copy_changed",
// "project_document_store_unavailable", "data_storage_failed". Changes nothing.
std::expected<std::vector<ProjectDocumentSource>, NativeDataError> project_document_sources(
    const DataStore& store, std::string_view project_id,
    const std::vector<std::string>& document_ids);

}  // namespace vask::data::store
