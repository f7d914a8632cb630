#include "turns/answers/markdown_links.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <ranges>
#include <utility>
#include <vector>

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

// Where each code span and bracket ends, found in one pass so that no scan rereads the text: a
// "[" or a backtick run that never closes would otherwise be searched for to the end each time.
class MarkdownIndex {
 public:
  // Only the slots of "[" and backtick positions are written, and only those are read.
  explicit MarkdownIndex(std::string_view text)
      : partner_(std::make_unique_for_overwrite<std::uint32_t[]>(text.size())) {
    index_brackets(text);
    index_code_spans(text);
  }

  // The "]" matching the "[" at `open`, counting nested brackets and skipping escaped characters.
  // Requires: the "[" at `open` is not escaped.
  std::optional<std::size_t> matching_bracket(std::size_t open) const { return partner(open); }

  // After the code span opened by the backtick at `at` (a run of backticks measured from there
  // closed by the next run of exactly that length), or nothing when it never closes.
  std::optional<std::size_t> code_span_end(std::size_t at) const { return partner(at); }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::optional<std::size_t> partner(std::size_t at) const {
    // Ends lie after their opening; anything else marks one that never closes.
    if (partner_[at] == kNone || partner_[at] <= at) return std::nullopt;
    return partner_[at];
  }

  // Matching by a stack gives what counting depth from each "[" would: the "]" that pops a "["
  // is the first one at which the count from it returns to zero. The stack lives in the open
  // brackets' own slots (each holds the one below it, an earlier position or kNone), so the index
  // takes no other memory; a slot that still holds one at the end belongs to an unmatched "[".
  void index_brackets(std::string_view text) {
    std::uint32_t top = kNone;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '[') {
        partner_[i] = top;  // kNone when this is the bottom
        top = static_cast<std::uint32_t>(i);
      } else if (text[i] == ']' && top != kNone) {
        const std::uint32_t below = partner_[top];
        partner_[top] = static_cast<std::uint32_t>(i);
        top = below;
      }
    }
  }

  // A backtick inside a run opens the run's rest; it closes at the next whole run of that length.
  // The runs are visited from the last, remembering the end of the nearest later run of each
  // length.
  void index_code_spans(std::string_view text) {
    std::vector<std::uint32_t> next_end_of_length;  // by run length
    for (std::size_t end = text.size(); end > 0;) {
      if (text[end - 1] != '`') {
        --end;
        continue;
      }
      std::size_t start = end - 1;
      while (start > 0 && text[start - 1] == '`') --start;
      const std::size_t length = end - start;
      for (std::size_t skipped = 0; skipped < length; ++skipped) {
        const std::size_t rest = length - skipped;
        partner_[start + skipped] =
            rest < next_end_of_length.size() ? next_end_of_length[rest] : kNone;
      }
      if (length >= next_end_of_length.size()) next_end_of_length.resize(length + 1, kNone);
      next_end_of_length[length] = static_cast<std::uint32_t>(end);
      end = start;
    }
  }

  std::unique_ptr<std::uint32_t[]> partner_;  // per "[" and backtick position: where it ends
};

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_punctuation(char c) {
  return std::string_view("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").find(c) != std::string_view::npos;
}
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_http(std::string_view text) {
  const auto has_prefix = [&](std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (ascii_lower(text[i]) != prefix[i]) return false;
    }
    return true;
  };
  return has_prefix("http://") || has_prefix("https://");
}

// The named character references that stand for ASCII text; every other one stands for text
// outside ASCII, which cannot form a URL scheme.
constexpr std::pair<std::string_view, std::string_view> kAsciiEntities[] = {
    {"Tab", "\t"},     {"NewLine", "\n"},   {"excl", "!"},      {"quot", "\""},
    {"QUOT", "\""},    {"num", "#"},        {"dollar", "$"},    {"percnt", "%"},
    {"amp", "&"},      {"AMP", "&"},        {"apos", "'"},      {"lpar", "("},
    {"rpar", ")"},     {"ast", "*"},        {"midast", "*"},    {"plus", "+"},
    {"comma", ","},    {"period", "."},     {"sol", "/"},       {"colon", ":"},
    {"semi", ";"},     {"lt", "<"},         {"LT", "<"},        {"equals", "="},
    {"gt", ">"},       {"GT", ">"},         {"quest", "?"},     {"commat", "@"},
    {"lsqb", "["},     {"lbrack", "["},     {"bsol", "\\"},     {"rsqb", "]"},
    {"rbrack", "]"},   {"Hat", "^"},        {"lowbar", "_"},    {"UnderBar", "_"},
    {"grave", "`"},    {"DiacriticalGrave", "`"},               {"lcub", "{"},
    {"lbrace", "{"},   {"verbar", "|"},     {"vert", "|"},      {"VerticalLine", "|"},
    {"rcub", "}"},     {"rbrace", "}"},     {"fjlig", "fj"},
};

// Stands for any character outside ASCII in a decoded destination.
constexpr char kNonAscii = '\x80';

// The character reference starting with the "&" at `at`: its length and what it stands for, or
// nothing when the text there is not one.
std::optional<std::pair<std::size_t, std::string>> character_reference(std::string_view text,
                                                                       std::size_t at) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t digits_from = i;
    std::uint32_t value = 0;
    while (i < text.size() && i - digits_from < (hex ? 6U : 7U)) {
      const char c = text[i];
      int digit = -1;
      if (is_ascii_digit(c)) digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      ++i;
    }
    if (i == digits_from || i >= text.size() || text[i] != ';') return std::nullopt;
    const std::string decoded(1, value > 0 && value < 0x80 ? static_cast<char>(value) : kNonAscii);
    return std::pair(i + 1 - at, decoded);
  }
  const std::size_t name_from = i;
  while (i < text.size() && i - name_from < 32 && (is_ascii_alpha(text[i]) || is_ascii_digit(text[i]))) {
    ++i;
  }
  if (i == name_from || !is_ascii_alpha(text[name_from]) || i >= text.size() || text[i] != ';') {
    return std::nullopt;
  }
  const std::string_view name = text.substr(name_from, i - name_from);
  for (const auto& [known, decoded] : kAsciiEntities) {
    if (known == name) return std::pair(i + 1 - at, std::string(decoded));
  }
  return std::pair(i + 1 - at, std::string(1, kNonAscii));
}

// Whether a link destination names an http or https URL once the page's Markdown has decoded its
// backslash escapes and character references and a browser has dropped the leading controls and
// spaces and the tabs and line breaks that it ignores. The scheme decides, in any case and with
// any number of slashes after it ("HTTPS:host" is a web link too).
bool is_web_destination(std::string_view destination) {
  std::string decoded;
  for (std::size_t i = 0; i < destination.size();) {
    const char c = destination[i];
    if (c == '\\' && i + 1 < destination.size() && is_ascii_punctuation(destination[i + 1])) {
      decoded += destination[i + 1];
      i += 2;
    } else if (c == '&') {
      if (auto reference = character_reference(destination, i)) {
        decoded += reference->second;
        i += reference->first;
      } else {
        decoded += c;
        ++i;
      }
    } else {
      decoded += c;
      ++i;
    }
    if (decoded.ends_with(':')) break;  // the scheme is all that is judged
  }
  std::erase_if(decoded, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  std::string_view rest = decoded;
  while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= 0x20) rest.remove_prefix(1);
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (char c : rest.substr(0, colon)) scheme += ascii_lower(c);
  return scheme == "http" || scheme == "https";
}

// The text of an autolink ("<scheme:...>") opened by the "<" at `at`, with the position after its
// ">", or nothing when none starts there.
std::optional<std::pair<std::string_view, std::size_t>> autolink_at(std::string_view text,
                                                                   std::size_t at) {
  std::size_t i = at + 1;
  if (i >= text.size() || !is_ascii_alpha(text[i])) return std::nullopt;
  while (i < text.size() && i - at <= 33 &&
         (is_ascii_alpha(text[i]) || is_ascii_digit(text[i]) || text[i] == '+' ||
          text[i] == '.' || text[i] == '-')) {
    ++i;
  }
  const std::size_t scheme_length = i - at - 1;
  if (scheme_length < 2 || scheme_length > 32 || i >= text.size() || text[i] != ':') {
    return std::nullopt;
  }
  while (i < text.size() && text[i] != '>' && text[i] != '<' &&
         static_cast<unsigned char>(text[i]) > 0x20) {
    ++i;
  }
  if (i >= text.size() || text[i] != '>') return std::nullopt;
  return std::pair(text.substr(at + 1, i - at - 1), i + 1);
}

// Walks `text`, skipping code spans, and hands each inline link to `on_link`; characters outside
// them go to `on_text` with their position, which returns where to go on. Bracketed text that is
// not a link is skipped whole when `skip_plain_brackets`, else read as ordinary text.
template <class OnLink, class OnText>
std::expected<void, std::string_view> scan_markdown(std::string_view text,
                                                    const MarkdownIndex& index,
                                                    bool skip_plain_brackets, OnLink on_link,
                                                    OnText on_text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '`' && !is_escaped(text, i)) {
      if (auto end = index.code_span_end(i)) {
        i = *end;
        continue;
      }
    } else if (c == '[' && !is_escaped(text, i)) {
      const bool image = i > 0 && text[i - 1] == '!' && !is_escaped(text, i - 1);
      if (auto close = index.matching_bracket(i)) {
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

using UrlSet = std::set<std::string>;

// The index of `text`; positions are kept in 32 bits, so a text of 4 GiB is refused.
std::expected<MarkdownIndex, std::string_view> index_of(std::string_view text) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(kInvalidMarkdownLink);
  }
  return MarkdownIndex(text);
}

// The web destinations of the inline links found with plain brackets skipped whole.
std::expected<UrlSet, std::string_view> inline_web_destinations(std::string_view text,
                                                                const MarkdownIndex& index) {
  UrlSet urls;
  auto scanned = scan_markdown(
      text, index, true,
      [&](const InlineLinkDestination& link) {
        if (link.destination && is_web_destination(*link.destination)) {
          urls.insert(*link.destination);
        }
      },
      [](std::size_t at) { return at + 1; });
  if (!scanned) return std::unexpected(scanned.error());
  return urls;
}

// A bare URL starting at `at` with its trailing punctuation and unbalanced ")" dropped, and the
// position where it ended.
std::pair<std::string_view, std::size_t> bare_url_at(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && !is_link_space(text[end]) && text[end] != '"' &&
         text[end] != '\'' && text[end] != '<' && text[end] != '>') {
    ++end;
  }
  std::string_view url = text.substr(at, end - at);
  while (!url.empty() && std::string_view(",.!:;?").find(url.back()) != std::string::npos) {
    url.remove_suffix(1);
  }
  auto closing = std::ranges::count(url, ')');
  const auto opening = std::ranges::count(url, '(');
  while (url.ends_with(')') && closing > opening) {
    url.remove_suffix(1);
    --closing;
  }
  return {url, end};
}

// Adds the web destinations of link reference definitions ("[label]: destination", which may
// stand on the next line). Every unescaped "]:" is taken for one, which reads more than the page
// does but never less; a destination in angle brackets that does not close on its line is refused.
std::expected<void, std::string_view> add_reference_web_destinations(std::string_view text,
                                                                     UrlSet& urls) {
  // Where the last plain destination read ends: one starting inside it ends there too, so no
  // byte is read twice.
  std::size_t plain_end = 0;
  for (std::size_t i = text.find("]:"); i != std::string_view::npos; i = text.find("]:", i)) {
    if (is_escaped(text, i)) {
      ++i;
      continue;
    }
    std::size_t start = i + 2;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') {
      ++start;
      // A definition in a block quote goes on after the quote's markers.
      while (start < text.size() &&
             (text[start] == ' ' || text[start] == '\t' || text[start] == '>')) {
        ++start;
      }
    }
    if (start < text.size() && text[start] == '<') {
      std::size_t end = start + 1;
      while (end < text.size() && text[end] != '\n' && text[end] != '<' &&
             (text[end] != '>' || is_escaped(text, end))) {
        ++end;
      }
      if (end >= text.size() || text[end] != '>') return std::unexpected(kInvalidMarkdownLink);
      const std::string_view destination = text.substr(start + 1, end - start - 1);
      if (is_web_destination(destination)) urls.insert(std::string(destination));
      i = end + 1;
      continue;
    }
    if (start >= plain_end) {
      plain_end = start;
      while (plain_end < text.size() && static_cast<unsigned char>(text[plain_end]) > 0x20) {
        ++plain_end;
      }
    }
    const std::string_view destination = text.substr(start, plain_end - start);
    if (!destination.empty() && is_web_destination(destination)) {
      // Recorded whole, so a definition inside it adds nothing the check would let pass.
      urls.insert(std::string(destination));
      i = plain_end;
      continue;
    }
    i += 2;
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
  const auto index = index_of(text);
  if (!index) return std::unexpected(index.error());
  return inline_web_destinations(text, *index);
}

std::expected<std::set<std::string>, std::string_view> markdown_cited_http_urls(
    std::string_view text) {
  const auto index = index_of(text);
  if (!index) return std::unexpected(index.error());
  auto cited = inline_web_destinations(text, *index);
  if (!cited) return cited;
  // Again with plain brackets read as text, so that a link inside them is seen too.
  auto scanned = scan_markdown(
      text, *index, false,
      [&](const InlineLinkDestination& link) {
        if (link.destination && is_web_destination(*link.destination)) {
          cited->insert(*link.destination);
        }
      },
      [&](std::size_t at) -> std::size_t {
        if (text[at] == '<' && !is_escaped(text, at)) {
          if (auto autolink = autolink_at(text, at)) {
            if (is_web_destination(autolink->first)) cited->insert(std::string(autolink->first));
            return autolink->second;
          }
        }
        if (!starts_with_http(text.substr(at))) return at + 1;
        const auto [url, end] = bare_url_at(text, at);
        cited->insert(std::string(url));
        return end;
      });
  if (!scanned) return std::unexpected(scanned.error());
  if (auto added = add_reference_web_destinations(text, *cited); !added) {
    return std::unexpected(added.error());
  }
  return cited;
}

}  // namespace vask::turns::answers
