// The comparable pieces of one project document: its index sections (a heading line repeating
// the section title left out), each cut into pieces of at most 6144 bytes at the last blank
// line, at most 80 per document, optionally narrowed to the pieces that mention a focus term.
#pragma once

#include <string>
#include <vector>

#include "data/store/projects/project_document_sources.hpp"

namespace vask::execution::documents::comparison {

// One piece of a document. `title` and `text` are the piece; the other members are derived from
// them once, because alignment, matching and the matrix read them many times.
struct SectionView {
  std::string title;
  std::string text;                        // trimmed, never empty, at most 6144 bytes
  std::string normalized_text;             // normalize_text(text)
  std::string normalized_heading;          // normalize_text(title + " " + text)
  std::vector<std::string> title_words;    // jaccard_words of the normalised title
  std::vector<std::string> text_words;     // jaccard_words(normalized_text)
};

// The pieces of `source`, narrowed by `focus` (already normalised terms) when some piece
// matches; when none does, or `focus` is empty, all pieces. Index entries with inverted,
// out-of-range or mid-character offsets are skipped; a document none of whose entries is kept
// is one entry titled with its display name.
std::vector<SectionView> section_views(const data::store::ProjectDocumentSource& source,
                                       const std::vector<std::string>& focus);

// Whether the view's normalised title and text contain a focus term, or every word of at least
// three bytes of the term is a prefix of a word of the view or has one as its prefix.
bool focus_matches(const SectionView& view, const std::vector<std::string>& focus);

}  // namespace vask::execution::documents::comparison
