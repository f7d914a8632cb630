#include "turns/answers/markdown_links.hpp"

#include <algorithm>

namespace vask::turns::answers {
namespace {

bool is_link_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_escaped(std::string_view text, std::size_t at) {
  std::size_t backslashes = 0;
  while (at > backslashes && text[at - backslashes - 1] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

std::size_t run_length(std::string_view text, std::size_t at, char c) {
  std::size_t end = at;
  while (end < text.size() && text[end] == c) ++end;
  return end - at;
}

// After a code span opened at `at` by an unescaped backtick run, or nothing when it never closes.
std::optional<std::size_t> code_span_end(std::string_view text, std::size_t at) {
  const std::size_t run = run_length(text, at, '`');
  for (std::size_t k = at + run; k < text.size();) {
    if (text[k] != '`') {
      ++k;
      continue;
    }
    const std::size_t closing = run_length(text, k, '`');
    if (closing == run) return k + closing;
    k += closing;
  }
  return std::nullopt;
}

// The "]" matching the "[" at `open`, counting nested brackets and skipping escaped characters.
std::optional<std::size_t> matching_bracket(std::string_view text, std::size_t open) {
  std::size_t depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == '[') ++depth;
    if (text[i] == ']' && --depth == 0) return i;
  }
  return std::nullopt;
}

bool starts_with_http(std::string_view text, bool ignore_case) {
  const auto lower_prefix = [&](std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = text[i];
      if (ignore_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return lower_prefix("http://") || lower_prefix("https://");
}

// Walks `text`, skipping code spans, and hands each inline link to `on_link`; characters outside
// them go to `on_text` with their position, which returns where to go on. Bracketed text that is
// not a link is skipped whole when `skip_plain_brackets`, else read as ordinary text.
template <class OnLink, class OnText>
std::expected<void, std::string_view> scan_markdown(std::string_view text, bool skip_plain_brackets,
                                                    OnLink on_link, OnText on_text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '`' && !is_escaped(text, i)) {
      if (auto end = code_span_end(text, i)) {
        i = *end;
        continue;
      }
    } else if (c == '[' && !is_escaped(text, i)) {
      const bool image = i > 0 && text[i - 1] == '!' && !is_escaped(text, i - 1);
      if (auto close = matching_bracket(text, i)) {
        if (*close + 1 < text.size() && text[*close + 1] == '(') {
          auto link = markdown_inline_link_destination(text, *close + 1);
          if (!link) return std::unexpected(link.error());
          if (!image) on_link(*link);
          i = link->end;
          continue;
        }
        if (skip_plain_brackets) {
          i = *close + 1;
          continue;
        }
      }
    }
    i = on_text(i);
  }
  return {};
}

}  // namespace

std::expected<InlineLinkDestination, std::string_view> markdown_inline_link_destination(
    std::string_view text, std::size_t open_paren) {
  std::size_t i = open_paren + 1;
  while (i < text.size() && is_link_space(text[i])) ++i;
  if (i >= text.size()) return std::unexpected(kInvalidMarkdownLink);
  std::size_t start = i;
  std::size_t end = 0;
  if (text[i] == '<') {
    start = i + 1;
    std::size_t close = start;
    while (close < text.size() && (text[close] != '>' || is_escaped(text, close))) ++close;
    if (close >= text.size()) return std::unexpected(kInvalidMarkdownLink);
    end = close;
    i = close + 1;
  } else {
    std::size_t depth = 0;
    for (;; ++i) {
      if (i >= text.size()) return std::unexpected(kInvalidMarkdownLink);
      if (text[i] == '\\') {
        if (i + 1 >= text.size()) return std::unexpected(kInvalidMarkdownLink);
        ++i;
        continue;
      }
      if (is_link_space(text[i]) && depth == 0) break;
      if (text[i] == '(') ++depth;
      if (text[i] == ')') {
        if (depth == 0) break;
        --depth;
      }
    }
    end = i;
  }
  while (i < text.size() && (text[i] != ')' || is_escaped(text, i))) ++i;
  if (i >= text.size()) return std::unexpected(kInvalidMarkdownLink);
  std::string_view destination = text.substr(start, end - start);
  while (!destination.empty() && is_link_space(destination.front())) destination.remove_prefix(1);
  while (!destination.empty() && is_link_space(destination.back())) destination.remove_suffix(1);
  InlineLinkDestination link{i + 1, std::nullopt};
  if (!destination.empty()) link.destination = std::string(destination);
  return link;
}

std::expected<std::set<std::string>, std::string_view> markdown_http_link_destinations(
    std::string_view text) {
  std::set<std::string> destinations;
  auto scanned = scan_markdown(
      text, true,
      [&](const InlineLinkDestination& link) {
        if (link.destination && starts_with_http(*link.destination, true)) {
          destinations.insert(*link.destination);
        }
      },
      [](std::size_t at) { return at + 1; });
  if (!scanned) return std::unexpected(scanned.error());
  return destinations;
}

std::expected<std::set<std::string>, std::string_view> markdown_cited_http_urls(
    std::string_view text) {
  auto cited = markdown_http_link_destinations(text);
  if (!cited) return cited;
  auto scanned = scan_markdown(
      text, false, [](const InlineLinkDestination&) {},
      [&](std::size_t at) -> std::size_t {
        if (!starts_with_http(text.substr(at), false)) return at + 1;
        std::size_t end = at;
        while (end < text.size() && !is_link_space(text[end]) && text[end] != '"' &&
               text[end] != '\'' && text[end] != '<' && text[end] != '>') {
          ++end;
        }
        std::string_view url = text.substr(at, end - at);
        while (!url.empty() && std::string_view(",.!:;?").find(url.back()) != std::string::npos) {
          url.remove_suffix(1);
        }
        while (url.ends_with(')') &&
               std::count(url.begin(), url.end(), ')') > std::count(url.begin(), url.end(), '(')) {
          url.remove_suffix(1);
        }
        cited->insert(std::string(url));
        return end;
      });
  if (!scanned) return std::unexpected(scanned.error());
  return cited;
}

}  // namespace vask::turns::answers
