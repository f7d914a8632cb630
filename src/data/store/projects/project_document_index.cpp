#include "data/store/projects/project_document_index.hpp"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/store/projects/project_document_sources.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "execution/documents/qa/project_document_chunks.hpp"
#include "execution/documents/qa/project_document_search.hpp"

namespace vask::data::store {

namespace {

using Outcome = std::expected<void, NativeDataError>;

Outcome storage_outcome(SqlStatus status) {
  if (!status) return std::unexpected(status.error().storage());
  return {};
}

// Any difference between the chunk rows and the index rows.
constexpr std::string_view kStaleIndex =
    "SELECT (SELECT count(*) FROM project_document_chunks)<>"
    "(SELECT count(*) FROM project_document_chunk_figures) OR "
    "(SELECT count(*) FROM project_document_chunks)<>"
    "(SELECT count(*) FROM project_document_chunk_terms) OR "
    "(SELECT count(*) FROM project_document_chunks)<>"
    "(SELECT count(*) FROM project_document_chunk_phrases) OR "
    "EXISTS(SELECT 1 FROM project_document_chunks c LEFT JOIN project_document_chunk_figures f "
    "ON f.chunk_rowid=c.rowid WHERE f.chunk_rowid IS NULL OR f.project_id IS NOT c.project_id "
    "OR f.document_id IS NOT c.document_id OR f.chunk_id IS NOT c.chunk_id "
    "OR f.content_sha256 IS NOT c.content_sha256)";

using ChunkRow = std::tuple<std::int64_t, std::string, std::string, std::string, std::string,
                            std::string, std::int64_t, std::string, std::string>;
struct IndexRow {
  ChunkRow columns;
  std::uint64_t semantic_square_sum = 0;
};

}  // namespace

Outcome index_project_document_chunk(Connection& connection, const ChunkIndexSource& chunk) {
  for (std::string_view removal :
       {"DELETE FROM project_document_chunk_terms WHERE rowid=?1",
        "DELETE FROM project_document_chunk_phrases WHERE rowid=?1",
        "DELETE FROM project_document_chunk_figures WHERE chunk_rowid=?1"}) {
    if (auto removed = storage_outcome(execute_bound(connection, removal, chunk.rowid));
        !removed) {
      return removed;
    }
  }
  if (auto terms = storage_outcome(execute_bound(
          connection,
          "INSERT INTO project_document_chunk_terms(rowid,lexical,semantic) VALUES(?1,?2,?3)",
          chunk.rowid, chunk.lexical_terms_json, chunk.semantic_terms_json));
      !terms) {
    return terms;
  }
  const std::string normalized = execution::documents::qa::normalize(chunk.content);
  if (auto phrases = storage_outcome(execute_bound(
          connection, "INSERT INTO project_document_chunk_phrases(rowid,normalized) VALUES(?1,?2)",
          chunk.rowid, normalized));
      !phrases) {
    return phrases;
  }
  return storage_outcome(execute_bound(
      connection,
      "INSERT INTO project_document_chunk_figures(chunk_rowid,project_id,document_id,chunk_id,"
      "content_sha256,lexical_term_count,semantic_square_sum) VALUES(?1,?2,?3,?4,?5,?6,?7)",
      chunk.rowid, chunk.project_id, chunk.document_id, chunk.chunk_id, chunk.content_sha256,
      static_cast<std::int64_t>(chunk.lexical_term_count),
      static_cast<std::int64_t>(chunk.semantic_square_sum)));
}

Outcome rebuild_project_document_index(Connection& connection) {
  if (auto emptied = storage_outcome(connection.execute_batch(
          "INSERT INTO project_document_chunk_terms(project_document_chunk_terms) "
          "VALUES('delete-all');"
          "INSERT INTO project_document_chunk_phrases(project_document_chunk_phrases) "
          "VALUES('delete-all');"
          "DELETE FROM project_document_chunk_figures;"));
      !emptied) {
    return emptied;
  }
  auto rows = query_rows(
      connection,
      "SELECT rowid,project_id,content,content_sha256,lexical_terms_json,semantic_terms_json,"
      "json_array_length(lexical_terms_json),document_id,chunk_id FROM project_document_chunks",
      [](const Statement& row) -> SqlResult<IndexRow> {
        auto columns = read_columns<std::int64_t, std::string, std::string, std::string,
                                    std::string, std::string, std::int64_t, std::string,
                                    std::string>(row);
        if (!columns) return std::unexpected(std::move(columns.error()));
        auto semantic = terms_column(row, 5);
        if (!semantic) return std::unexpected(std::move(semantic.error()));
        return IndexRow{std::move(*columns),
                        execution::documents::qa::semantic_square_sum(*semantic)};
      });
  if (!rows) return std::unexpected(rows.error().storage());
  for (const auto& [row, square_sum] : *rows) {
    const ChunkIndexSource source{std::get<0>(row),
                                  std::get<1>(row),
                                  std::get<7>(row),
                                  std::get<8>(row),
                                  std::get<2>(row),
                                  std::get<3>(row),
                                  std::get<4>(row),
                                  std::get<5>(row),
                                  static_cast<std::uint64_t>(std::get<6>(row)),
                                  square_sum};
    if (auto indexed = index_project_document_chunk(connection, source); !indexed) return indexed;
  }
  return {};
}

Outcome ensure_project_document_index(Connection& connection) {
  auto stale = query_single_row(connection, kStaleIndex,
                                [](const Statement& row) { return row.column_i64(0); });
  if (!stale) return std::unexpected(stale.error().storage());
  if (*stale == 0) return {};
  auto transaction = Transaction::begin(connection);
  if (!transaction) return std::unexpected(transaction.error().storage());
  if (auto rebuilt = rebuild_project_document_index(connection); !rebuilt) return rebuilt;
  return storage_outcome(transaction->commit());
}

}  // namespace vask::data::store
