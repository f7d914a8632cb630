#include "execution/documents/comparison/section_views.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "execution/documents/comparison/text_normalization.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::comparison {

namespace {

constexpr std::size_t kViewMaxBytes = 6144;
constexpr std::size_t kViewsPerDocument = 80;
constexpr std::size_t kFocusWordMinBytes = 3;

// Whether a UTF-8 unit (a character, or an invalid byte on its own) starts at `offset`, or it is
// the end of the text.
bool is_char_boundary(std::string_view text, std::uint64_t offset) {
  if (offset > text.size()) return false;
  return foundation::cut_to_byte_limit(text, static_cast<std::size_t>(offset)).size() == offset;
}

// The text after a first line that repeats the title as a Markdown heading, else the body.
std::string_view without_title_heading(std::string_view body, std::string_view title) {
  const std::size_t line_feed = body.find('\n');
  if (line_feed == std::string_view::npos) return body;
  std::string_view heading = foundation::trim_white_space(body.substr(0, line_feed));
  heading.remove_prefix(std::min(heading.find_first_not_of('#'), heading.size()));
  heading = foundation::trim_white_space(heading);
  if (normalize_text(heading) != normalize_text(title)) return body;
  return foundation::trim_white_space(body.substr(line_feed + 1));
}

SectionView make_view(std::string_view title, std::string_view text) {
  SectionView view;
  view.title = std::string(title);
  view.text = std::string(text);
  view.normalized_text = normalize_text(text);
  const std::string normalized_title = normalize_text(title);
  view.normalized_heading = normalized_title;
  if (!normalized_title.empty() && !view.normalized_text.empty()) {
    view.normalized_heading.push_back(' ');
  }
  view.normalized_heading += view.normalized_text;
  view.title_words = jaccard_words(normalized_title);
  view.text_words = jaccard_words(view.normalized_text);
  return view;
}

std::vector<std::string_view> words_of(std::string_view normalized) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < normalized.size()) {
    std::size_t end = normalized.find(' ', start);
    if (end == std::string_view::npos) end = normalized.size();
    if (end > start) words.push_back(normalized.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

bool term_matches_words(std::string_view term, const std::vector<std::string_view>& view_words) {
  std::vector<std::string_view> term_words = words_of(term);
  std::erase_if(term_words, [](std::string_view word) { return word.size() < kFocusWordMinBytes; });
  if (term_words.empty() || view_words.empty()) return false;
  return std::ranges::all_of(term_words, [&](std::string_view word) {
    return std::ranges::any_of(view_words, [&](std::string_view view_word) {
      return view_word.starts_with(word) || word.starts_with(view_word);
    });
  });
}

}  // namespace

bool focus_matches(const SectionView& view, const std::vector<std::string>& focus) {
  const std::string_view heading = view.normalized_heading;
  std::vector<std::string_view> view_words;
  bool split = false;
  for (const std::string& term : focus) {
    if (heading.find(term) != std::string_view::npos) return true;
    if (!split) {
      view_words = words_of(heading);
      split = true;
    }
    if (term_matches_words(term, view_words)) return true;
  }
  return false;
}

std::vector<SectionView> section_views(const data::store::ProjectDocumentSource& source,
                                       const std::vector<std::string>& focus) {
  const std::string_view markdown = source.markdown;
  std::vector<std::pair<std::string_view, std::string_view>> entries;
  for (const SectionIndexEntry& entry : source.metadata.sections) {
    const std::uint64_t start = entry.start_utf8;
    const std::uint64_t end = entry.end_utf8;
    if (end < start || !is_char_boundary(markdown, start) || !is_char_boundary(markdown, end)) {
      continue;
    }
    const std::string_view body = foundation::trim_white_space(
        markdown.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    if (body.empty()) continue;
    entries.emplace_back(entry.title, without_title_heading(body, entry.title));
  }
  if (entries.empty()) entries.emplace_back(source.record.display_name, markdown);

  std::vector<SectionView> views;
  for (const auto& [title, body] : entries) {
    std::string_view rest = foundation::trim_white_space(body);
    while (!rest.empty() && views.size() < kViewsPerDocument) {
      std::size_t cut = rest.size();
      if (rest.size() > kViewMaxBytes) {
        const std::size_t limit = foundation::cut_to_byte_limit(rest, kViewMaxBytes).size();
        const std::size_t blank_line = rest.substr(0, limit).rfind("\n\n");
        cut = blank_line == std::string_view::npos ? limit : blank_line + 2;
      }
      views.push_back(make_view(title, foundation::trim_white_space(rest.substr(0, cut))));
      rest = foundation::trim_white_space(rest.substr(cut));
    }
  }
  if (focus.empty()) return views;
  std::vector<SectionView> focused;
  for (const SectionView& view : views) {
    if (focus_matches(view, focus)) focused.push_back(view);
  }
  return focused.empty() ? views : focused;
}

}  // namespace vask::execution::documents::comparison
