// Lexical search over a project's document chunks: Okapi BM25 over the stored lexical terms, a
// concept-similarity bonus over the semantic terms and an exact-phrase bonus, then at most twelve
// citations with each document's best chunk first, and a digest over them.
//
// The ranking is split into its figures (corpus-wide and per chunk) and one scoring function, so
// that a caller that narrows the chunks through an index ranks them to the same doubles as the
// in-memory search over all of them. Pure functions; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "execution/documents/qa/project_document_chunks.hpp"
#include "foundation/error.hpp"
#include "foundation/record.hpp"

namespace vask::execution::documents::qa {

inline constexpr std::size_t kSearchCitationLimit = 12;
inline constexpr std::size_t kSearchQueryMaxBytes = 1000;
inline constexpr std::string_view kProjectDocumentQuestionInvalid =
    "project_document_question_invalid";
inline constexpr std::string_view kProjectDocumentQuestionInvalidMessage =
    "the document question is invalid";

using SearchInstant = std::chrono::steady_clock::time_point;

// One search hit as shown to the user, to the local model and in receipts.
struct ProjectDocumentCitation {
  std::string citation_id;  // "S1", "S2", … by rank
  std::string chunk_id;
  std::string document_id;
  std::string display_name;
  std::uint64_t page_number = 1;
  std::string heading;
  std::string excerpt;  // the whole chunk content
  std::string content_sha256;
  std::string label;  // "[<display name>, Page <n>]"

  friend bool operator==(const ProjectDocumentCitation&, const ProjectDocumentCitation&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProjectDocumentCitation;
    return open_record("ProjectDocumentCitation", required(&T::citation_id, "citationId"),
                       required(&T::chunk_id, "chunkId"), required(&T::document_id, "documentId"),
                       required(&T::display_name, "displayName"),
                       required(&T::page_number, "pageNumber"), required(&T::heading, "heading"),
                       required(&T::excerpt, "excerpt"),
                       required(&T::content_sha256, "contentSha256"), required(&T::label, "label"));
  }
};

struct ProjectDocumentSearchResult {
  std::string project_id;
  std::string query;  // trimmed
  std::vector<ProjectDocumentCitation> citations;
  std::uint64_t retrieval_elapsed_ms = 0;
  std::string result_sha256;

  friend bool operator==(const ProjectDocumentSearchResult&,
                         const ProjectDocumentSearchResult&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProjectDocumentSearchResult;
    return open_record("ProjectDocumentSearchResult", required(&T::project_id, "projectId"),
                       required(&T::query, "query"), required(&T::citations, "citations"),
                       required(&T::retrieval_elapsed_ms, "retrievalElapsedMs"),
                       required(&T::result_sha256, "resultSha256"));
  }
};

// The argument `request` of the search command.
struct SearchProjectDocumentsRequest {
  std::string project_id;
  std::string query;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SearchProjectDocumentsRequest;
    return closed_record("SearchProjectDocumentsRequest", required(&T::project_id, "projectId"),
                         required(&T::query, "query"));
  }
};

// A checked query with what ranking reads of it.
struct SearchQuery {
  std::string trimmed;
  std::vector<std::string> terms;     // lexical terms, repeats kept, in order
  std::vector<std::string> concepts;  // semantic_concept of each term
  std::string normalized;             // normalize(trimmed)
};

// Errors: kProjectDocumentQuestionInvalid when the trimmed query is empty, over 1000 bytes or
// holds NUL.
foundation::Result<SearchQuery> prepare_search_query(std::string_view query);

// Figures over all of the project's chunks.
struct CorpusFigures {
  std::uint64_t chunk_count = 0;
  std::uint64_t lexical_term_total = 0;
  // For each distinct query term, the number of chunks holding it.
  std::map<std::string, std::uint64_t, std::less<>> document_frequency;
};

// What ranking reads of one chunk.
struct ChunkFigures {
  std::uint64_t lexical_term_count = 0;
  std::map<std::string, std::uint64_t, std::less<>> term_counts;     // query terms it holds
  std::map<std::string, std::uint64_t, std::less<>> concept_counts;  // query concepts it holds
  std::uint64_t semantic_square_sum = 0;  // squared length of its semantic count vector
  bool holds_phrase = false;              // its normalised content holds the normalised query
};

ChunkFigures chunk_figures(const SearchQuery& query, const StoredProjectDocumentChunk& chunk);

// The squared length of the count vector of `semantic_terms` (each distinct term's count,
// squared, summed): the chunk's side of the concept cosine, which an index stores per chunk.
std::uint64_t semantic_square_sum(const std::vector<std::string>& semantic_terms);

// Adds one chunk's figures to the corpus figures.
void count_chunk(CorpusFigures& corpus, const ChunkFigures& chunk);

// Adds only the chunk's query terms to the document frequencies, for a caller that takes the
// chunk count and term total elsewhere.
void count_document_frequency(CorpusFigures& corpus, const ChunkFigures& chunk);

// BM25 (k1 1.2, b 0.75) over the query terms, plus 3 × the cosine of the semantic counts and the
// query concepts, plus 4 when the chunk holds the phrase. A chunk scoring 0 or less is not a hit.
double chunk_score(const SearchQuery& query, const CorpusFigures& corpus,
                   const ChunkFigures& chunk);

struct ScoredChunk {
  double score = 0;
  StoredProjectDocumentChunk chunk;
};

// Whether `left` ranks before `right`: higher score, then lower document id, then lower chunk id.
bool ranks_before(const ScoredChunk& left, const ScoredChunk& right);

// Orders the hits (score descending, then document id, then chunk id) and takes at most twelve,
// first one per document, then the best of the rest.
std::vector<StoredProjectDocumentChunk> select_scored_chunks(std::vector<ScoredChunk> hits);

// The hits select_scored_chunks can take, in no particular order: the best twice-twelve and each
// document's best. Selecting from them gives what selecting from all of `hits` gives, so a caller
// with many hits reads only these in full.
std::vector<ScoredChunk> shortlist_scored_chunks(std::vector<ScoredChunk> hits);

// When nothing scores: the chunks (given in store order) round by round, one per document in
// ascending document id, at most twelve.
std::vector<StoredProjectDocumentChunk> select_fallback_chunks(
    std::vector<StoredProjectDocumentChunk> chunks);

// The result over the selected chunks, in order, with its digest and the whole milliseconds
// since `start`.
ProjectDocumentSearchResult assemble_search_result(
    std::string_view project_id, const SearchQuery& query,
    std::vector<StoredProjectDocumentChunk> selected, SearchInstant start);

// Ranks all of `chunks` for `query`. Errors: those of prepare_search_query.
foundation::Result<ProjectDocumentSearchResult> search_indexed_chunks(
    std::string_view project_id, std::string_view query,
    std::vector<StoredProjectDocumentChunk> chunks, SearchInstant start);

// SHA-256 of the compact JSON {"projectId","query","citations"}, keys in that order.
std::string search_result_digest(std::string_view project_id, std::string_view query,
                                 const std::vector<ProjectDocumentCitation>& citations);

}  // namespace vask::execution::documents::qa
