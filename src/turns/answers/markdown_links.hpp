// The web links of a Markdown answer: the http(s) destinations of its inline links, and everything
// else that the page may show as a web link. Code spans and images are never read. Positions are
// byte offsets; every character looked at is ASCII. Each scan takes time linear in the text.
//
// A destination is a web link when, read as the page's Markdown reads it (backslash escapes and
// character references decoded) and as a browser then resolves it, its scheme is http or https in
// any case, with any number of slashes after it: "&#104;ttps://x", "HTTPS:x" and "https\://x" are.
// Such a destination is reported as written.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vask::turns::answers {

inline constexpr std::string_view kInvalidMarkdownLink =
    "the research final response contains an invalid Markdown link";

struct InlineLinkDestination {
  std::size_t end = 0;                     // just after the link's closing parenthesis
  std::optional<std::string> destination;  // trimmed; absent when empty
};

// Reads the destination of the inline link whose "(" is at `open_paren`. Error:
// kInvalidMarkdownLink for an unterminated destination or link.
std::expected<InlineLinkDestination, std::string_view> markdown_inline_link_destination(
    std::string_view text, std::size_t open_paren);

// The destinations of inline links that are web links, in byte order. Error: kInvalidMarkdownLink.
std::expected<std::set<std::string>, std::string_view> markdown_http_link_destinations(
    std::string_view text);

// Everything that may show as a web link, read generously: the inline destinations above, those
// of links inside brackets that are not links themselves, the text of web autolinks
// ("<https:x>"), the web destinations of reference definitions (any unescaped "]:" is taken for
// one), and every bare "http://" or "https://" URL (in any case) outside inline links, trailing
// punctuation and unbalanced closing parentheses dropped. Error: kInvalidMarkdownLink, also for a
// definition's angle-bracket destination that does not close on its line.
std::expected<std::set<std::string>, std::string_view> markdown_cited_http_urls(
    std::string_view text);

}  // namespace vask::turns::answers
