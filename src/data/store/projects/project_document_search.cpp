#include "data/store/projects/project_document_search.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/projects/project_document_sources.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::data::store {

namespace {

namespace qa = execution::documents::qa;
using ChunkList = std::vector<StoredProjectDocumentChunk>;
using Ranked = std::expected<ProjectDocumentSearchResult, NativeDataError>;

// The trigram index matches substrings of three characters or more.
constexpr std::size_t kTrigramLength = 3;

constexpr std::string_view kCorpus =
    "SELECT count(*),coalesce(sum(lexical_term_count),0) FROM project_document_chunk_figures "
    "WHERE project_id=?1";
constexpr std::string_view kTermMatches =
    "SELECT t.rowid FROM project_document_chunk_terms t JOIN project_document_chunk_figures f ON "
    "f.chunk_rowid=t.rowid WHERE project_document_chunk_terms MATCH ?1 AND f.project_id=?2";
constexpr std::string_view kPhraseMatches =
    "SELECT p.rowid FROM project_document_chunk_phrases p JOIN project_document_chunk_figures f "
    "ON f.chunk_rowid=p.rowid WHERE project_document_chunk_phrases MATCH ?1 AND f.project_id=?2";
constexpr std::string_view kAllChunks =
    "SELECT chunk_rowid FROM project_document_chunk_figures WHERE project_id=?1";
const std::string kCandidateRows =
    std::string(kStoredChunkColumns) +
    " FROM project_document_chunks c JOIN project_documents d ON d.document_id=c.document_id "
    "WHERE c.rowid IN (SELECT value FROM json_each(?1)) AND c.project_id=?2 AND d.project_id=?2";
// The first twelve chunks of each document, enough for any number of fallback rounds.
const std::string kFallbackRows =
    std::string(kStoredChunkColumns) +
    " FROM (SELECT *,row_number() OVER (PARTITION BY document_id ORDER BY chunk_ordinal) AS "
    "position FROM project_document_chunks WHERE project_id=?1) c JOIN project_documents d ON "
    "d.document_id=c.document_id WHERE d.project_id=?1 AND c.position<=12 "
    "ORDER BY c.document_id,c.chunk_ordinal";

// An FTS5 string: the text in double quotes, a quote inside doubled. Terms and normalised text
// never hold one; the quoting keeps them plain strings whatever they hold.
std::string fts_string(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// Every chunk holding a query term or a query concept.
std::string term_match(const qa::SearchQuery& query) {
  std::string match;
  auto add = [&](std::string_view column, const std::vector<std::string>& words) {
    for (const std::string& word : std::set<std::string>(words.begin(), words.end())) {
      if (!match.empty()) match += " OR ";
      match += std::string(column) + ":" + fts_string(word);
    }
  };
  add("lexical", query.terms);
  add("semantic", query.concepts);
  return match;
}

// Ends the read transaction when the search leaves.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(Connection& connection) : connection_(connection) {}
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  ~ReadSnapshot() {
    if (open_) (void)connection_.execute_batch("COMMIT");
  }
  std::expected<void, NativeDataError> begin() {
    if (SqlStatus begun = connection_.execute_batch("BEGIN"); !begun) {
      return std::unexpected(begun.error().storage());
    }
    open_ = true;
    return {};
  }

 private:
  Connection& connection_;
  bool open_ = false;
};

template <class... Params>
std::expected<std::set<std::int64_t>, NativeDataError> rowids(Connection& connection,
                                                              std::string_view sql,
                                                              const Params&... params) {
  auto rows = query_rows(
      connection, sql, [](const Statement& row) { return row.column_i64(0); }, params...);
  if (!rows) return std::unexpected(rows.error().storage());
  return std::set<std::int64_t>(rows->begin(), rows->end());
}

std::expected<std::set<std::int64_t>, NativeDataError> candidates(Connection& connection,
                                                                  const std::string& project_id,
                                                                  const qa::SearchQuery& query) {
  std::set<std::int64_t> found;
  if (!query.terms.empty()) {
    auto terms = rowids(connection, kTermMatches, term_match(query), project_id);
    if (!terms) return terms;
    found = std::move(*terms);
  }
  if (query.normalized.empty()) return found;
  auto phrases = foundation::count_scalar_values(query.normalized) >= kTrigramLength
                     ? rowids(connection, kPhraseMatches, fts_string(query.normalized),
                              project_id)
                     : rowids(connection, kAllChunks, project_id);
  if (!phrases) return phrases;
  found.merge(*phrases);
  return found;
}

std::expected<ChunkList, NativeDataError> candidate_chunks(Connection& connection,
                                                           const std::string& project_id,
                                                           const std::set<std::int64_t>& ids) {
  std::string list = "[";
  for (std::int64_t id : ids) {
    if (list.size() > 1) list.push_back(',');
    list += std::to_string(id);
  }
  list.push_back(']');
  auto rows = query_rows(connection, kCandidateRows, stored_chunk_row, list, project_id);
  if (!rows) return std::unexpected(rows.error().storage());
  return std::move(*rows);
}

Ranked rank(Connection& connection, const std::string& project_id, const qa::SearchQuery& query,
            SearchInstant start) {
  ReadSnapshot snapshot(connection);
  if (auto begun = snapshot.begin(); !begun) return std::unexpected(std::move(begun.error()));
  auto totals = query_single_row(
      connection, kCorpus,
      [](const Statement& row) { return read_columns<std::int64_t, std::int64_t>(row); },
      project_id);
  if (!totals) return std::unexpected(totals.error().storage());
  qa::CorpusFigures corpus;
  corpus.chunk_count = static_cast<std::uint64_t>(std::get<0>(*totals));
  corpus.lexical_term_total = static_cast<std::uint64_t>(std::get<1>(*totals));

  auto ids = candidates(connection, project_id, query);
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto chunks = candidate_chunks(connection, project_id, *ids);
  if (!chunks) return std::unexpected(std::move(chunks.error()));
  // Every chunk holding a query term is a candidate, so they give the document frequencies.
  std::vector<qa::ChunkFigures> figures;
  for (const StoredProjectDocumentChunk& chunk : *chunks) {
    figures.push_back(qa::chunk_figures(query, chunk));
    qa::count_document_frequency(corpus, figures.back());
  }
  std::vector<qa::ScoredChunk> hits;
  for (std::size_t i = 0; i < chunks->size(); ++i) {
    const double score = qa::chunk_score(query, corpus, figures[i]);
    if (score > 0.0) hits.push_back(qa::ScoredChunk{score, std::move((*chunks)[i])});
  }
  if (!hits.empty()) {
    return qa::assemble_search_result(project_id, query, qa::select_scored_chunks(std::move(hits)),
                                      start);
  }
  auto first = query_rows(connection, kFallbackRows, stored_chunk_row, project_id);
  if (!first) return std::unexpected(first.error().storage());
  return qa::assemble_search_result(project_id, query,
                                    qa::select_fallback_chunks(std::move(*first)), start);
}

}  // namespace

Ranked search_project_documents(const DataStore& store, std::string_view project_id,
                                std::string_view query, SearchInstant start) {
  auto id = validate_entity_id(project_id, "project_", "project_document", "projectId");
  if (!id) return std::unexpected(std::move(id.error()));
  if (auto built = ensure_project_document_chunks(store, *id); !built) {
    return std::unexpected(std::move(built.error()));
  }
  auto prepared = qa::prepare_search_query(query);
  if (!prepared) {
    return std::unexpected(NativeDataError::make(prepared.error().code, prepared.error().message));
  }
  return with_connection(store, [&](Connection& connection) {
    return rank(connection, *id, *prepared, start);
  });
}

}  // namespace vask::data::store
