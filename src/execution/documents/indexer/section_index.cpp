#include "execution/documents/indexer/section_index.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

#include "foundation/digest.hpp"
#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::indexer {
namespace {

constexpr std::string_view kStopWords[] = {"are",  "and",  "for",  "the",  "from",
                                           "have", "into", "that", "this", "what",
                                           "when", "with", "your", "where", "which"};

struct RawHeading {
  std::size_t start = 0;
  std::uint8_t level = 1;
  std::string title;
  std::optional<std::uint64_t> page;
};

bool is_boundary(std::string_view text, std::uint64_t offset) {
  if (offset > text.size()) return false;
  if (offset == text.size()) return true;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// An optional "+" and decimal digits only, within 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Calls `visit(line, start)` for every line, the "\n" included in the line it ends.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t newline = text.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    visit(text.substr(start, end - start), start);
    start = end;
  }
}

std::optional<RawHeading> heading_of(std::string_view line) {
  std::size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == '#') ++hashes;
  if (hashes < 1 || hashes > 3 || hashes >= line.size() || line[hashes] != ' ') {
    return std::nullopt;
  }
  const std::string_view title = foundation::trim_white_space(line.substr(hashes + 1));
  if (title.empty()) return std::nullopt;
  return RawHeading{0, static_cast<std::uint8_t>(hashes), std::string(title), std::nullopt};
}

std::vector<std::string> query_tokens(std::string_view normalized) {
  std::set<std::string, std::less<>> distinct;
  for (std::string_view token : foundation::split_at_white_space(normalized)) {
    if (token.size() < 3) continue;
    if (std::ranges::find(kStopWords, token) != std::end(kStopWords)) continue;
    distinct.emplace(token);
  }
  return {distinct.begin(), distinct.end()};
}

std::size_t hits(const std::vector<std::string>& tokens, std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(
      tokens, [&](const std::string& token) { return text.find(token) != std::string::npos; }));
}

}  // namespace

std::vector<std::uint64_t> table_marker_indices(std::string_view text) {
  constexpr std::string_view kOpen = "<!-- table:";
  constexpr std::string_view kClose = " -->";
  std::vector<std::uint64_t> indices;
  for_each_line(text, [&](std::string_view line, std::size_t) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() < kOpen.size() + kClose.size() || !line.starts_with(kOpen) ||
        !line.ends_with(kClose)) {
      return;
    }
    const auto number = parse_unsigned(
        line.substr(kOpen.size(), line.size() - kOpen.size() - kClose.size()));
    if (number) indices.push_back(*number);
  });
  return indices;
}

std::vector<SectionIndexEntry> index(std::string_view markdown) {
  std::vector<RawHeading> headings;
  std::optional<std::uint64_t> page;
  for_each_line(markdown, [&](std::string_view line, std::size_t start) {
    const std::string_view content = strip_line_end(line);
    if (content.empty()) return;
    auto heading = heading_of(content);
    if (!heading) return;
    if (heading->level == 2 && heading->title.starts_with("Page ")) {
      if (auto number = parse_unsigned(std::string_view(heading->title).substr(5))) page = number;
    }
    heading->start = start;
    heading->page = page;
    headings.push_back(std::move(*heading));
  });
  if (headings.empty()) headings.push_back(RawHeading{0, 1, "Document", std::nullopt});

  std::vector<SectionIndexEntry> sections;
  for (std::size_t k = 0; k < headings.size(); ++k) {
    const std::size_t start = headings[k].start;
    const std::size_t end = k + 1 < headings.size() ? headings[k + 1].start : markdown.size();
    if (end <= start || !is_boundary(markdown, start) || !is_boundary(markdown, end)) continue;
    const std::string_view body = markdown.substr(start, end - start);
    sections.push_back(SectionIndexEntry{fmt::format("section-{:04}", k + 1),
                                         std::move(headings[k].title), headings[k].level,
                                         headings[k].page, table_marker_indices(body), start,
                                         end, foundation::sha256_hex(body)});
  }
  return sections;
}

IndexedMarkdown build(std::string markdown) {
  const std::uint64_t characters = foundation::count_scalar_values(markdown);
  IndexedMarkdown result;
  result.token_estimate = (characters + 3) / 4;
  result.sections = index(markdown);
  if (result.token_estimate <= kNavigationTokenThreshold || result.sections.empty()) {
    result.markdown = std::move(markdown);
    return result;
  }
  std::string text = "# Document index\n\n";
  for (const SectionIndexEntry& section : result.sections) {
    text += fmt::format("- {}{} [{}]\n", std::string(2 * (section.level - 1), ' '), section.title,
                        section.section_id);
  }
  text += "\n# Document content\n\n";
  text += markdown;
  result.sections = index(text);
  result.markdown = std::move(text);
  result.indexed = true;
  return result;
}

std::string normalize(std::string_view text) {
  std::string mapped;
  mapped.reserve(text.size());
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(text)) {
    const char32_t c = unit.scalar;
    if (c < 0x80) {
      const char ascii = static_cast<char>(c);
      if (ascii >= 'A' && ascii <= 'Z') {
        mapped += static_cast<char>(ascii - 'A' + 'a');
      } else if ((ascii >= 'a' && ascii <= 'z') || (ascii >= '0' && ascii <= '9')) {
        mapped += ascii;
      } else {
        mapped += ' ';
      }
    } else if (foundation::is_alphabetic_or_numeric(c)) {
      mapped.append(text.substr(unit.start, unit.end - unit.start));
    } else {
      mapped += ' ';
    }
  }
  std::string out;
  for (std::string_view piece : foundation::split_at_white_space(mapped)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

std::vector<SectionMatch> query(std::string_view markdown,
                                const std::vector<SectionIndexEntry>& sections,
                                std::string_view question) {
  const std::string normalized_question = normalize(question);
  const std::vector<std::string> tokens = query_tokens(normalized_question);
  struct Scored {
    std::uint64_t score;
    const SectionIndexEntry* entry;
  };
  std::vector<Scored> scored;
  for (const SectionIndexEntry& entry : sections) {
    if (entry.start_utf8 > entry.end_utf8 || !is_boundary(markdown, entry.start_utf8) ||
        !is_boundary(markdown, entry.end_utf8)) {
      continue;
    }
    const std::string title = normalize(entry.title);
    const std::string body =
        normalize(markdown.substr(entry.start_utf8, entry.end_utf8 - entry.start_utf8));
    const bool phrase =
        !normalized_question.empty() && (title.find(normalized_question) != std::string::npos ||
                                         body.find(normalized_question) != std::string::npos);
    const std::uint64_t score = (phrase ? 100 : 0) + 12 * hits(tokens, title) + hits(tokens, body);
    if (score > 0) scored.push_back(Scored{score, &entry});
  }
  std::ranges::stable_sort(scored, [](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.entry->start_utf8 < b.entry->start_utf8;
  });
  std::vector<SectionMatch> matches;
  for (const Scored& s : scored) {
    if (matches.size() == kMaxSectionMatches) break;
    matches.push_back(SectionMatch{*s.entry, markdown.substr(s.entry->start_utf8,
                                                             s.entry->end_utf8 -
                                                                 s.entry->start_utf8)});
  }
  return matches;
}

}  // namespace vask::execution::documents::indexer
