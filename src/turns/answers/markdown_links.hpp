// The web links of a Markdown answer: the http(s) destinations of its inline links, and the bare
// URLs (autolinks included) that an interface may also turn into links. Code spans and images are
// never read. Positions are byte offsets; every character looked at is ASCII.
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

// The destinations of inline links that begin with "http://" or "https://" (in any case), in byte
// order. Error: kInvalidMarkdownLink.
std::expected<std::set<std::string>, std::string_view> markdown_http_link_destinations(
    std::string_view text);

// The inline destinations above together with every bare "http://" or "https://" URL outside
// inline links (an autolink's included), trailing punctuation and unbalanced closing parentheses
// dropped. Error: kInvalidMarkdownLink.
std::expected<std::set<std::string>, std::string_view> markdown_cited_http_urls(
    std::string_view text);

}  // namespace vask::turns::answers
