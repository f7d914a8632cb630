#include "execution/documents/qa/project_document_chunks.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::qa {

namespace {

constexpr std::array<std::string_view, 28> kStopWords = {
    "a",   "an",    "and",     "are",  "as",    "at",   "be",    "between", "both", "by",
    "compare", "for", "from",  "how",  "in",    "is",   "it",    "of",      "on",   "or",
    "the", "their", "to",      "what", "when",  "where", "which", "with"};

constexpr std::array<std::string_view, 11> kSuffixes = {
    "ments", "ment", "ations", "ation", "ingly", "edly", "ing", "ies", "ed", "es", "s"};

struct Concept {
  std::string_view label;
  std::array<std::string_view, 8> terms;
};

constexpr std::array<Concept, 6> kConcepts = {{
    {"commercial_price", {"rate", "cost", "fee", "price", "hourly", "pricing"}},
    {"payment_term", {"pay", "due", "net", "remit", "invoic", "payment", "payable", "invoice"}},
    {"service_scope", {"work", "scope", "service", "consult", "deliverable"}},
    {"contract_term", {"renew", "cancel", "renewal", "terminate", "termination"}},
    {"risk_allocation", {"damages", "liability", "indemnity", "indemnification"}},
    {"warranty", {"warranty", "warrant", "guarantee"}},
}};

constexpr std::string_view kNavigationTitles[] = {"Document content", "Document index"};

struct Source {
  std::string heading;
  std::uint64_t page = 1;
  std::string_view text;
};

bool is_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return offset == text.size();
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

bool readable(std::string_view markdown, const SectionIndexEntry& section) {
  return section.start_utf8 <= section.end_utf8 && section.end_utf8 <= markdown.size() &&
         is_boundary(markdown, section.start_utf8) && is_boundary(markdown, section.end_utf8);
}

std::string_view text_of(std::string_view markdown, const SectionIndexEntry& section) {
  return markdown.substr(section.start_utf8, section.end_utf8 - section.start_utf8);
}

std::vector<Source> sources_of(std::string_view markdown, const DocumentMetadata& metadata) {
  std::vector<Source> sources;
  if (metadata.sections.empty()) {
    sources.push_back(Source{"Document", 1, markdown});
    return sources;
  }
  for (const SectionIndexEntry& section : metadata.sections) {
    if (std::ranges::find(kNavigationTitles, section.title) != std::end(kNavigationTitles)) {
      continue;
    }
    if (!readable(markdown, section)) continue;
    const std::uint64_t page =
        section.page_number && *section.page_number > 1 ? *section.page_number : 1;
    sources.push_back(Source{section.title, page, text_of(markdown, section)});
  }
  // A long document without headings of its own has only the navigation sections; its text
  // lies in "Document content" and would otherwise never be found.
  if (sources.empty()) {
    for (const SectionIndexEntry& section : metadata.sections) {
      if (section.title == kNavigationTitles[0] && readable(markdown, section)) {
        sources.push_back(Source{"Document", 1, text_of(markdown, section)});
        break;
      }
    }
  }
  return sources;
}

// The pieces of one source: at most kChunkMaxBytes each, preferably ending at a paragraph, line or
// word break in their second half, each overlapping the one before by kChunkOverlapBytes.
std::vector<std::string_view> pieces_of(std::string_view text) {
  const std::size_t length = text.size();
  if (length <= kChunkMaxBytes) return {text};
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < length) {
    std::size_t end = std::min(length, start + kChunkMaxBytes);
    while (end > start && !is_boundary(text, end)) --end;
    if (end < length) {
      const std::string_view window = text.substr(start, end - start);
      std::size_t found = window.rfind("\n\n");
      if (found == std::string_view::npos) found = window.rfind('\n');
      if (found == std::string_view::npos) found = window.rfind(' ');
      if (found != std::string_view::npos && found >= kChunkMaxBytes / 2) end = start + found;
    }
    pieces.push_back(text.substr(start, end - start));
    if (end == length) break;
    std::size_t next = end > kChunkOverlapBytes ? end - kChunkOverlapBytes : 0;
    std::size_t steps = 0;
    while (!is_boundary(text, next) && steps < kChunkOverlapBytes) {
      ++next;
      ++steps;
    }
    if (!is_boundary(text, next)) next = end;
    start = std::max(next, start + 1);
  }
  return pieces;
}

std::string chunk_id(std::string_view document_id, std::uint64_t ordinal,
                     std::string_view content_sha256) {
  std::string seed(document_id);
  seed.push_back('\0');
  seed += std::to_string(ordinal);
  seed.push_back('\0');
  seed += content_sha256;
  return "project_chunk_" + foundation::sha256_hex(seed).substr(0, 32);
}

}  // namespace

std::string normalize(std::string_view text) {
  std::string mapped;
  mapped.reserve(text.size());
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(text)) {
    const char32_t scalar = unit.scalar;
    if (scalar < 0x80) {
      const char c = static_cast<char>(scalar);
      if (c >= 'A' && c <= 'Z') {
        mapped.push_back(static_cast<char>(c - 'A' + 'a'));
      } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' || c == '%' ||
                 c == '.') {
        mapped.push_back(c);
      } else {
        mapped.push_back(' ');
      }
    } else if (foundation::is_alphabetic_or_numeric(scalar)) {
      mapped.append(text.substr(unit.start, unit.end - unit.start));
    } else {
      mapped.push_back(' ');
    }
  }
  std::string joined;
  for (std::string_view piece : foundation::split_at_white_space(mapped)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(piece);
  }
  return joined;
}

std::string stem(std::string_view word) {
  for (std::string_view suffix : kSuffixes) {
    if (word.size() > suffix.size() + 3 && word.ends_with(suffix)) {
      return std::string(word.substr(0, word.size() - suffix.size()));
    }
  }
  return std::string(word);
}

std::string semantic_concept(std::string_view term) {
  for (const Concept& entry : kConcepts) {
    for (std::string_view candidate : entry.terms) {
      if (!candidate.empty() && candidate == term) return std::string(entry.label);
    }
  }
  return std::string(term);
}

std::vector<std::string> lexical_terms(std::string_view text) {
  std::vector<std::string> terms;
  const std::string normalized = normalize(text);
  for (std::string_view token : foundation::split_at_white_space(normalized)) {
    if (token.size() < 2) continue;
    if (std::ranges::find(kStopWords, token) != kStopWords.end()) continue;
    terms.push_back(stem(token));
  }
  return terms;
}

std::vector<IndexedProjectDocumentChunk> build_project_document_chunks(
    std::string_view document_id, std::string_view markdown, const DocumentMetadata& metadata) {
  std::vector<IndexedProjectDocumentChunk> chunks;
  std::uint64_t ordinal = 0;
  for (const Source& source : sources_of(markdown, metadata)) {
    const std::string heading(foundation::cut_to_byte_limit(source.heading, kChunkHeadingMaxBytes));
    for (std::string_view piece : pieces_of(source.text)) {
      const std::string_view content = foundation::trim_white_space(piece);
      if (content.empty()) continue;
      IndexedProjectDocumentChunk chunk;
      chunk.content = std::string(content);
      chunk.content_sha256 = foundation::sha256_hex(chunk.content);
      chunk.chunk_id = chunk_id(document_id, ordinal, chunk.content_sha256);
      chunk.document_id = std::string(document_id);
      chunk.heading = heading;
      chunk.lexical_terms = lexical_terms(chunk.content);
      for (const std::string& term : chunk.lexical_terms) {
        chunk.semantic_terms.push_back(semantic_concept(term));
      }
      chunk.chunk_ordinal = ordinal++;
      chunk.page_number = source.page;
      chunks.push_back(std::move(chunk));
    }
  }
  return chunks;
}

}  // namespace vask::execution::documents::qa
