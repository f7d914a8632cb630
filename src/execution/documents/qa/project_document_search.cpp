#include "execution/documents/qa/project_document_search.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <set>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::qa {

namespace {

// BM25 with k1 = 1.2 and b = 0.75, written as k1 + 1 and 1 - b.
constexpr double kK1 = 1.2;
constexpr double kK1PlusOne = 2.2;
constexpr double kB = 0.75;
constexpr double kOneMinusB = 0.25;
constexpr double kConceptWeight = 3.0;
constexpr double kPhraseBonus = 4.0;

std::uint64_t elapsed_ms(SearchInstant start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed.count() <= 0) return 0;
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return static_cast<std::uint64_t>(whole);
}

ProjectDocumentCitation citation_of(StoredProjectDocumentChunk chunk, std::size_t rank) {
  ProjectDocumentCitation citation;
  citation.citation_id = "S" + std::to_string(rank);
  citation.label = "[" + chunk.display_name + ", Page " + std::to_string(chunk.page_number) + "]";
  citation.chunk_id = std::move(chunk.chunk_id);
  citation.document_id = std::move(chunk.document_id);
  citation.display_name = std::move(chunk.display_name);
  citation.page_number = chunk.page_number;
  citation.heading = std::move(chunk.heading);
  citation.excerpt = std::move(chunk.content);
  citation.content_sha256 = std::move(chunk.content_sha256);
  return citation;
}

// First one chunk per document, then the rest, in list order, at most twelve.
std::vector<StoredProjectDocumentChunk> select_in_order(
    std::vector<StoredProjectDocumentChunk> ordered) {
  std::vector<bool> taken(ordered.size(), false);
  std::vector<std::size_t> order;
  std::set<std::string_view> documents;
  for (std::size_t i = 0; i < ordered.size() && order.size() < kSearchCitationLimit; ++i) {
    if (documents.insert(ordered[i].document_id).second) {
      taken[i] = true;
      order.push_back(i);
    }
  }
  for (std::size_t i = 0; i < ordered.size() && order.size() < kSearchCitationLimit; ++i) {
    if (!taken[i]) order.push_back(i);
  }
  std::vector<StoredProjectDocumentChunk> selected;
  selected.reserve(order.size());
  for (std::size_t i : order) selected.push_back(std::move(ordered[i]));
  return selected;
}

}  // namespace

bool ranks_before(const ScoredChunk& left, const ScoredChunk& right) {
  if (const auto order = std::strong_order(right.score, left.score); order != 0) {
    return order < 0;
  }
  if (left.chunk.document_id != right.chunk.document_id) {
    return left.chunk.document_id < right.chunk.document_id;
  }
  return left.chunk.chunk_id < right.chunk.chunk_id;
}

foundation::Result<SearchQuery> prepare_search_query(std::string_view query) {
  const std::string_view trimmed = foundation::trim_white_space(query);
  if (trimmed.empty() || trimmed.size() > kSearchQueryMaxBytes ||
      trimmed.find('\0') != std::string_view::npos) {
    return foundation::fail(std::string(kProjectDocumentQuestionInvalid),
                            std::string(kProjectDocumentQuestionInvalidMessage));
  }
  SearchQuery prepared;
  prepared.trimmed = std::string(trimmed);
  prepared.terms = lexical_terms(trimmed);
  for (const std::string& term : prepared.terms) {
    prepared.concepts.push_back(semantic_concept(term));
  }
  prepared.normalized = normalize(trimmed);
  return prepared;
}

ChunkFigures chunk_figures(const SearchQuery& query, const StoredProjectDocumentChunk& chunk) {
  ChunkFigures figures;
  figures.lexical_term_count = chunk.lexical_terms.size();
  for (const std::string& term : query.terms) {
    if (figures.term_counts.contains(term)) continue;
    const auto count = static_cast<std::uint64_t>(std::ranges::count(chunk.lexical_terms, term));
    if (count > 0) figures.term_counts.emplace(term, count);
  }
  figures.semantic_square_sum = semantic_square_sum(chunk.semantic_terms);
  for (const std::string& concept_term : query.concepts) {
    if (figures.concept_counts.contains(concept_term)) continue;
    const auto count =
        static_cast<std::uint64_t>(std::ranges::count(chunk.semantic_terms, concept_term));
    if (count > 0) figures.concept_counts.emplace(concept_term, count);
  }
  figures.holds_phrase = !query.normalized.empty() &&
                         normalize(chunk.content).find(query.normalized) != std::string::npos;
  return figures;
}

std::uint64_t semantic_square_sum(const std::vector<std::string>& semantic_terms) {
  std::map<std::string_view, std::uint64_t> counts;
  for (const std::string& term : semantic_terms) ++counts[term];
  std::uint64_t sum = 0;
  for (const auto& [term, count] : counts) sum += count * count;
  return sum;
}

void count_chunk(CorpusFigures& corpus, const ChunkFigures& chunk) {
  ++corpus.chunk_count;
  corpus.lexical_term_total += chunk.lexical_term_count;
  count_document_frequency(corpus, chunk);
}

void count_document_frequency(CorpusFigures& corpus, const ChunkFigures& chunk) {
  for (const auto& [term, count] : chunk.term_counts) ++corpus.document_frequency[term];
}

double chunk_score(const SearchQuery& query, const CorpusFigures& corpus,
                   const ChunkFigures& chunk) {
  const double n = static_cast<double>(std::max<std::uint64_t>(1, corpus.chunk_count));
  const double average_length =
      std::max(1.0, static_cast<double>(corpus.lexical_term_total) / n);
  const double length = static_cast<double>(chunk.lexical_term_count);
  double score = 0.0;
  for (const std::string& term : query.terms) {
    const auto found = chunk.term_counts.find(term);
    if (found == chunk.term_counts.end()) continue;
    const double tf = static_cast<double>(found->second);
    const auto frequency = corpus.document_frequency.find(term);
    const double df = frequency == corpus.document_frequency.end()
                          ? 0.0
                          : static_cast<double>(frequency->second);
    const double idf = std::log(1.0 + (n - df + 0.5) / (df + 0.5));
    score += idf * tf * kK1PlusOne / (tf + kK1 * (kOneMinusB + kB * length / average_length));
  }
  if (chunk.semantic_square_sum > 0 && !query.concepts.empty()) {
    std::map<std::string_view, std::uint64_t> wanted;
    for (const std::string& concept_term : query.concepts) ++wanted[concept_term];
    double dot = 0.0;
    std::uint64_t query_square_sum = 0;
    for (const auto& [concept_term, count] : wanted) {
      query_square_sum += count * count;
      const auto held = chunk.concept_counts.find(concept_term);
      if (held != chunk.concept_counts.end()) {
        dot += static_cast<double>(held->second) * static_cast<double>(count);
      }
    }
    const double norms = std::sqrt(static_cast<double>(chunk.semantic_square_sum)) *
                         std::sqrt(static_cast<double>(query_square_sum));
    score += kConceptWeight * (dot / norms);
  }
  if (chunk.holds_phrase) score += kPhraseBonus;
  return score;
}

std::vector<StoredProjectDocumentChunk> select_scored_chunks(std::vector<ScoredChunk> hits) {
  std::ranges::stable_sort(hits, ranks_before);
  std::vector<StoredProjectDocumentChunk> ordered;
  ordered.reserve(hits.size());
  for (ScoredChunk& hit : hits) ordered.push_back(std::move(hit.chunk));
  return select_in_order(std::move(ordered));
}

std::vector<ScoredChunk> shortlist_scored_chunks(std::vector<ScoredChunk> hits) {
  // The selection's second round takes only from the first twelve places (every place before one
  // it takes is taken too); twice that is kept.
  constexpr std::size_t kReach = 2 * kSearchCitationLimit;
  std::map<std::string_view, std::size_t> best_of_document;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    auto [best, added] = best_of_document.emplace(hits[i].chunk.document_id, i);
    if (!added && ranks_before(hits[i], hits[best->second])) best->second = i;
  }
  std::vector<std::size_t> order(hits.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::size_t reach = std::min(kReach, order.size());
  std::ranges::partial_sort(order, order.begin() + static_cast<std::ptrdiff_t>(reach),
                            [&](std::size_t left, std::size_t right) {
                              return ranks_before(hits[left], hits[right]);
                            });
  std::vector<bool> kept(hits.size(), false);
  for (std::size_t i = 0; i < reach; ++i) kept[order[i]] = true;
  for (const auto& [document, index] : best_of_document) kept[index] = true;
  std::vector<ScoredChunk> shortlist;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (kept[i]) shortlist.push_back(std::move(hits[i]));
  }
  return shortlist;
}

std::vector<StoredProjectDocumentChunk> select_fallback_chunks(
    std::vector<StoredProjectDocumentChunk> chunks) {
  std::map<std::string, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < chunks.size(); ++i) groups[chunks[i].document_id].push_back(i);
  std::vector<StoredProjectDocumentChunk> ordered;
  for (std::size_t round = 0; ordered.size() < kSearchCitationLimit; ++round) {
    bool took = false;
    for (const auto& [document, members] : groups) {
      if (round >= members.size() || ordered.size() >= kSearchCitationLimit) continue;
      ordered.push_back(std::move(chunks[members[round]]));
      took = true;
    }
    if (!took) break;
  }
  return select_in_order(std::move(ordered));
}

ProjectDocumentSearchResult assemble_search_result(
    std::string_view project_id, const SearchQuery& query,
    std::vector<StoredProjectDocumentChunk> selected, SearchInstant start) {
  ProjectDocumentSearchResult result;
  result.project_id = std::string(project_id);
  result.query = query.trimmed;
  for (StoredProjectDocumentChunk& chunk : selected) {
    result.citations.push_back(citation_of(std::move(chunk), result.citations.size() + 1));
  }
  result.result_sha256 = search_result_digest(project_id, result.query, result.citations);
  result.retrieval_elapsed_ms = elapsed_ms(start);
  return result;
}

foundation::Result<ProjectDocumentSearchResult> search_indexed_chunks(
    std::string_view project_id, std::string_view query,
    std::vector<StoredProjectDocumentChunk> chunks, SearchInstant start) {
  auto prepared = prepare_search_query(query);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  CorpusFigures corpus;
  std::vector<ChunkFigures> figures;
  figures.reserve(chunks.size());
  for (const StoredProjectDocumentChunk& chunk : chunks) {
    figures.push_back(chunk_figures(*prepared, chunk));
    count_chunk(corpus, figures.back());
  }
  std::vector<ScoredChunk> hits;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const double score = chunk_score(*prepared, corpus, figures[i]);
    if (score > 0.0) hits.push_back(ScoredChunk{score, chunks[i]});
  }
  std::vector<StoredProjectDocumentChunk> selected =
      hits.empty() ? select_fallback_chunks(std::move(chunks))
                   : select_scored_chunks(std::move(hits));
  return assemble_search_result(project_id, *prepared, std::move(selected), start);
}

std::string search_result_digest(std::string_view project_id, std::string_view query,
                                 const std::vector<ProjectDocumentCitation>& citations) {
  foundation::Json object = foundation::Json::object();
  object["projectId"] = std::string(project_id);
  object["query"] = std::string(query);
  object["citations"] = foundation::write_json_value(citations);
  return foundation::sha256_hex(foundation::write_compact_json(object));
}

}  // namespace vask::execution::documents::qa
