// Cutting a project document's extracted Markdown into bounded, overlapping search chunks, each
// with its lexical terms (normalised, stop-word-free, stemmed words) and semantic terms (the same
// words with a small contract vocabulary folded into concept labels). Pure functions; the store
// persists what they build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "execution/documents/document_metadata.hpp"

namespace vask::execution::documents::qa {

inline constexpr std::size_t kChunkMaxBytes = 1800;
inline constexpr std::size_t kChunkOverlapBytes = 240;
inline constexpr std::size_t kChunkHeadingMaxBytes = 500;

// One chunk as built at import.
struct IndexedProjectDocumentChunk {
  std::string chunk_id;  // "project_chunk_" + 32 hex digits
  std::string document_id;
  std::string heading;
  std::string content;  // trimmed, never empty, at most kChunkMaxBytes
  std::string content_sha256;
  std::vector<std::string> lexical_terms;
  std::vector<std::string> semantic_terms;  // same length and order as lexical_terms
  std::uint64_t chunk_ordinal = 0;
  std::uint64_t page_number = 1;

  friend bool operator==(const IndexedProjectDocumentChunk&,
                         const IndexedProjectDocumentChunk&) = default;
};

// One chunk as read back for search, with its document's display name.
struct StoredProjectDocumentChunk {
  std::string chunk_id;
  std::string document_id;
  std::string display_name;
  std::uint64_t page_number = 1;
  std::string heading;
  std::string content;
  std::string content_sha256;
  std::vector<std::string> lexical_terms;
  std::vector<std::string> semantic_terms;

  friend bool operator==(const StoredProjectDocumentChunk&,
                         const StoredProjectDocumentChunk&) = default;
};

// ASCII letters lower-cased; other letters and digits, "$", "%" and "." kept; everything else a
// space; then runs of white space collapsed to single spaces, none at the ends.
std::string normalize(std::string_view text);

// Removes the first of a fixed list of English suffixes that leaves at least 4 bytes.
std::string stem(std::string_view word);

// The concept label of a stemmed term from the contract vocabulary, or the term itself.
std::string semantic_concept(std::string_view term);

// The lexical terms of `text`: normalised tokens of 2 bytes or more that are no stop word,
// stemmed, in text order with repeats.
std::vector<std::string> lexical_terms(std::string_view text);

// The chunks of a document, in ordinal order, from its sections (or the whole Markdown when it
// has none). Sections with navigation titles or offsets that are not character boundaries are
// skipped; when that leaves none, the text of the "Document content" section is chunked as
// "Document", page 1. Never fails.
std::vector<IndexedProjectDocumentChunk> build_project_document_chunks(
    std::string_view document_id, std::string_view markdown, const DocumentMetadata& metadata);

}  // namespace vask::execution::documents::qa
