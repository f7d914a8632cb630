// The section index of extracted Markdown: sections cut at headings of level 1 to 3, page numbers
// from "## Page {n}" headings, the tables named by marker lines, and a navigation list placed
// ahead of long documents. Pure functions of their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "execution/documents/document_metadata.hpp"

namespace vask::execution::documents::indexer {

// What `build` returns: the Markdown (with the navigation list when `indexed`), its sections and
// the token estimate of the Markdown it was given.
struct IndexedMarkdown {
  std::string markdown;
  std::vector<SectionIndexEntry> sections;
  std::uint64_t token_estimate = 0;
  bool indexed = false;
};

// One section found by `query`: its entry and its text (a view into the queried Markdown).
struct SectionMatch {
  SectionIndexEntry entry;
  std::string_view text;
};

inline constexpr std::uint64_t kNavigationTokenThreshold = 16000;
inline constexpr std::size_t kMaxSectionMatches = 3;

// Characters / 4 rounded up; a navigation list ahead of texts above 16,000 tokens that have
// sections, after which the sections are indexed again.
IndexedMarkdown build(std::string markdown);

// The sections of `markdown` in text order; a text without headings is one "Document" section;
// an empty text has none.
std::vector<SectionIndexEntry> index(std::string_view markdown);

// At most 3 sections of `markdown` that match `question`, best first, equal scores in text order.
// Entries whose offsets do not fit `markdown` are skipped.
std::vector<SectionMatch> query(std::string_view markdown,
                                const std::vector<SectionIndexEntry>& sections,
                                std::string_view question);

// Letters and digits kept (ASCII letters lower-cased), everything else a space, white space runs
// collapsed to single spaces with none at the ends.
std::string normalize(std::string_view text);

// The table positions named by marker lines "<!-- table:{n} -->" in `text`, in line order.
std::vector<std::uint64_t> table_marker_indices(std::string_view text);

}  // namespace vask::execution::documents::indexer
