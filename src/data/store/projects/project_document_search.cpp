#include "data/store/projects/project_document_search.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/projects/phrase_counts_function.hpp"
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
// The figure columns that a candidate row starts with. The joins run from the index outwards
// (CROSS JOIN keeps that order): the other way round the index would be searched once per chunk.
constexpr std::string_view kFigureColumns =
    "f.chunk_rowid,f.chunk_id,f.document_id,f.lexical_term_count,f.semantic_square_sum";
constexpr std::string_view kFigureJoin =
    " CROSS JOIN project_document_chunk_figures f ON f.chunk_rowid=m.rowid WHERE "
    "f.project_id=?2";
// The project's documents: a candidate whose document is not among them is left out.
constexpr std::string_view kProjectDocuments =
    "SELECT document_id FROM project_documents WHERE project_id=?1";
// Every chunk holding one of `phrase_count` query terms or concepts, with how often it holds
// each (columns 5 onwards, in phrase order). The phrase numbers are ours, never query text.
std::string term_matches(std::size_t phrase_count) {
  std::string sql = "SELECT " + std::string(kFigureColumns);
  for (std::size_t i = 0; i < phrase_count; ++i) {
    sql += "," + std::string(kPhraseCountsFunction) + "(project_document_chunk_terms," +
           std::to_string(i) + ")";
  }
  return sql + " FROM project_document_chunk_terms m" + std::string(kFigureJoin) +
         " AND project_document_chunk_terms MATCH ?1";
}
// Every chunk whose normalised content holds the normalised query (three characters or more).
const std::string kPhraseMatches = "SELECT " + std::string(kFigureColumns) +
                                   " FROM project_document_chunk_phrases m" +
                                   std::string(kFigureJoin) +
                                   " AND project_document_chunk_phrases MATCH ?1";
// Every chunk with its content, for a query too short for the trigram index.
const std::string kAllChunks =
    "SELECT " + std::string(kFigureColumns) +
    ",c.content FROM project_document_chunk_figures f JOIN project_document_chunks c ON "
    "c.rowid=f.chunk_rowid JOIN project_documents d ON d.document_id=f.document_id WHERE "
    "f.project_id=?1 AND d.project_id=?1";
const std::string kSelectedRows =
    std::string(kStoredChunkColumns) +
    " FROM json_each(?1) j CROSS JOIN project_document_chunks c ON c.rowid=j.value "
    "CROSS JOIN project_documents d ON d.document_id=c.document_id WHERE c.project_id=?2 AND "
    "d.project_id=?2";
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

// One phrase of the term match: a query term in the lexical column or a concept in the semantic
// column, each once.
struct MatchPhrase {
  std::string word;
  bool lexical = true;
};

std::vector<MatchPhrase> match_phrases(const qa::SearchQuery& query) {
  std::vector<MatchPhrase> phrases;
  for (const std::string& term : std::set<std::string>(query.terms.begin(), query.terms.end())) {
    phrases.push_back({term, true});
  }
  for (const std::string& concept_term :
       std::set<std::string>(query.concepts.begin(), query.concepts.end())) {
    phrases.push_back({concept_term, false});
  }
  return phrases;
}

std::string term_match(const std::vector<MatchPhrase>& phrases) {
  std::string match;
  for (const MatchPhrase& phrase : phrases) {
    if (!match.empty()) match += " OR ";
    match += (phrase.lexical ? "lexical:" : "semantic:") + fts_string(phrase.word);
  }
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

using Status = std::expected<void, NativeDataError>;

// A chunk that may score: what ranking reads of it and the ids that order ties.
struct Candidate {
  std::string chunk_id;
  std::string document_id;
  qa::ChunkFigures figures;
};

// The candidates by chunk rowid, and the project's document ids they must belong to.
struct Candidates {
  std::unordered_set<std::string> documents;
  std::unordered_map<std::int64_t, Candidate> chunks;
};

// Reads the leading kFigureColumns of `row` into the candidate of its chunk; null when its
// document is not the project's.
SqlResult<Candidate*> figure_columns(const Statement& row, Candidates& candidates) {
  auto columns =
      read_columns<std::int64_t, std::string, std::string, std::uint64_t, std::uint64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [rowid, chunk_id, document_id, length, square_sum] = *columns;
  if (!candidates.documents.contains(document_id)) return nullptr;
  Candidate& candidate = candidates.chunks[rowid];
  candidate.chunk_id = std::move(chunk_id);
  candidate.document_id = std::move(document_id);
  candidate.figures.lexical_term_count = length;
  candidate.figures.semantic_square_sum = square_sum;
  return &candidate;
}

// Runs `sql` with `params` and hands each row, after its figure columns are read, to `more`.
template <class More, class... Params>
Status each_candidate(Connection& connection, const std::string& sql, Candidates& candidates,
                      More&& more, const Params&... params) {
  auto statement = prepare_bound(connection, sql, params...);
  if (!statement) return std::unexpected(statement.error().storage());
  for (;;) {
    auto has_row = statement->step();
    if (!has_row) return std::unexpected(has_row.error().storage());
    if (!*has_row) return {};
    auto candidate = figure_columns(*statement, candidates);
    if (!candidate) return std::unexpected(candidate.error().storage());
    if (*candidate == nullptr) continue;
    if (SqlStatus read = more(std::as_const(*statement), **candidate); !read) {
      return std::unexpected(read.error().storage());
    }
  }
}

// The chunks holding a query term or concept, with their counts from the index.
Status match_terms(Connection& connection, const std::string& project_id,
                   const qa::SearchQuery& query, Candidates& candidates) {
  const std::vector<MatchPhrase> phrases = match_phrases(query);
  if (phrases.empty()) return {};
  auto counts = [&](const Statement& row, Candidate& candidate) -> SqlStatus {
    for (std::size_t i = 0; i < phrases.size(); ++i) {
      auto count = row.column_u64(static_cast<int>(5 + i));
      if (!count) return std::unexpected(std::move(count.error()));
      if (*count == 0) continue;
      auto& held = phrases[i].lexical ? candidate.figures.term_counts
                                      : candidate.figures.concept_counts;
      held.emplace(phrases[i].word, *count);
    }
    return {};
  };
  return each_candidate(connection, term_matches(phrases.size()), candidates, counts,
                        term_match(phrases), project_id);
}

// Marks the chunks whose normalised content holds the normalised query; they become candidates.
Status match_phrase(Connection& connection, const std::string& project_id,
                    const qa::SearchQuery& query, Candidates& candidates) {
  if (query.normalized.empty()) return {};
  if (foundation::count_scalar_values(query.normalized) >= kTrigramLength) {
    return each_candidate(
        connection, kPhraseMatches, candidates,
        [](const Statement&, Candidate& candidate) -> SqlStatus {
          candidate.figures.holds_phrase = true;
          return {};
        },
        fts_string(query.normalized), project_id);
  }
  return each_candidate(
      connection, kAllChunks, candidates,
      [&](const Statement& row, Candidate& candidate) -> SqlStatus {
        auto content = row.column_text(5);
        if (!content) return std::unexpected(std::move(content.error()));
        candidate.figures.holds_phrase =
            qa::normalize(*content).find(query.normalized) != std::string::npos;
        return {};
      },
      project_id);
}

// The selected chunks in full, in the order of `selected`.
std::expected<ChunkList, NativeDataError> full_chunks(
    Connection& connection, const std::string& project_id, const ChunkList& selected,
    const std::unordered_map<std::string_view, std::int64_t>& rowids) {
  std::string list = "[";
  for (const StoredProjectDocumentChunk& chunk : selected) {
    if (list.size() > 1) list.push_back(',');
    list += std::to_string(rowids.at(chunk.chunk_id));
  }
  list.push_back(']');
  auto rows = query_rows(connection, kSelectedRows, stored_chunk_row, list, project_id);
  if (!rows) return std::unexpected(rows.error().storage());
  ChunkList ordered;
  for (const StoredProjectDocumentChunk& chunk : selected) {
    auto found = std::ranges::find(*rows, chunk.chunk_id, &StoredProjectDocumentChunk::chunk_id);
    if (found == rows->end()) {
      return std::unexpected(NativeDataError::storage("a ranked chunk row is missing"));
    }
    ordered.push_back(std::move(*found));
  }
  return ordered;
}

// Ranks the candidates from the index alone; only the chunks selected are read in full.
Ranked rank(Connection& connection, const std::string& project_id, const qa::SearchQuery& query,
            SearchInstant start) {
  if (auto registered = register_phrase_counts(connection); !registered) {
    return std::unexpected(std::move(registered.error()));
  }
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

  Candidates candidates;
  auto documents = query_rows(
      connection, kProjectDocuments, [](const Statement& row) { return row.column_text(0); },
      project_id);
  if (!documents) return std::unexpected(documents.error().storage());
  candidates.documents.insert(documents->begin(), documents->end());
  if (auto matched = match_terms(connection, project_id, query, candidates); !matched) {
    return std::unexpected(std::move(matched.error()));
  }
  if (auto matched = match_phrase(connection, project_id, query, candidates); !matched) {
    return std::unexpected(std::move(matched.error()));
  }
  // Every chunk holding a query term is a candidate, so they give the document frequencies.
  for (const auto& [rowid, candidate] : candidates.chunks) {
    qa::count_document_frequency(corpus, candidate.figures);
  }
  std::vector<qa::ScoredChunk> hits;
  std::unordered_map<std::string_view, std::int64_t> rowids;
  for (const auto& [rowid, candidate] : candidates.chunks) {
    const double score = qa::chunk_score(query, corpus, candidate.figures);
    if (score <= 0.0) continue;
    StoredProjectDocumentChunk ranked;
    ranked.chunk_id = candidate.chunk_id;
    ranked.document_id = candidate.document_id;
    hits.push_back(qa::ScoredChunk{score, std::move(ranked)});
    rowids.emplace(candidate.chunk_id, rowid);
  }
  if (!hits.empty()) {
    auto selected = full_chunks(
        connection, project_id,
        qa::select_scored_chunks(qa::shortlist_scored_chunks(std::move(hits))), rowids);
    if (!selected) return std::unexpected(std::move(selected.error()));
    return qa::assemble_search_result(project_id, query, std::move(*selected), start);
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
