// The search index of project document chunks: FTS5 over their stored lexical and semantic
// terms, a trigram index over their normalised content, and their term counts. It only narrows
// which chunks a search ranks; the ranking itself reads the chunk rows. Index rows are written in
// the same transaction as the chunk rows they describe, and a deleted chunk row takes its index
// rows along through a trigger.
//
// Thread safety: every function works on the caller's connection and transaction.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

// The stored form of one chunk that the index is built from.
struct ChunkIndexSource {
  std::int64_t rowid = 0;
  std::string_view project_id;
  std::string_view document_id;
  std::string_view chunk_id;
  std::string_view content;
  std::string_view content_sha256;
  std::string_view lexical_terms_json;
  std::string_view semantic_terms_json;
  std::uint64_t lexical_term_count = 0;
  std::uint64_t semantic_square_sum = 0;  // as qa::semantic_square_sum of the semantic terms
};

// Replaces the index rows of one chunk. Errors: "data_storage_failed".
std::expected<void, NativeDataError> index_project_document_chunk(Connection& connection,
                                                                  const ChunkIndexSource& chunk);

// Empties the index and builds it again from every chunk row.
// Requires: a write transaction is open. Errors: "data_storage_failed" (a term column that is
// not a list of texts included).
std::expected<void, NativeDataError> rebuild_project_document_index(Connection& connection);

// Rebuilds the index in a transaction of its own when it does not describe exactly the chunk
// rows (a chunk without index rows, rows of another content or project, or counts that differ);
// writes nothing otherwise. Run when the store opens. Errors: "data_storage_failed".
std::expected<void, NativeDataError> ensure_project_document_index(Connection& connection);

}  // namespace vask::data::store
