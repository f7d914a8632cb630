#include "execution/web/duckduckgo/lite_page.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "execution/web/duckduckgo/html_selector.hpp"
#include "foundation/unicode_text.hpp"
#include "url/url.hpp"

namespace vask::execution::web::duckduckgo {
namespace {

using provider::ProviderAdapterResult;
using Reason = provider::ProviderResultRejectionReason;

constexpr std::size_t kTitleChars = 180;
constexpr std::size_t kSnippetChars = 420;
constexpr std::int64_t kNone = -1;
constexpr std::int64_t kUnknown = -2;

const HtmlSelector& link_selector() {
  static const HtmlSelector selector("a.result-link, a.result__a");
  return selector;
}
const HtmlSelector& snippet_selector() {
  static const HtmlSelector selector(".result-snippet, .result__snippet");
  return selector;
}
const HtmlSelector& identity_selector() {
  static const HtmlSelector selector("form[action], form input[name='q']");
  return selector;
}
const HtmlSelector& notice_selector() {
  static const HtmlSelector selector(".no-results, .no-results-message, .result--no-result");
  return selector;
}

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// The first `count` characters of `text`.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t offset = 0;
  for (std::size_t kept = 0; kept < count && offset < text.size(); ++kept) {
    offset += foundation::unit_at(text, offset).size();
  }
  return std::string(text.substr(0, offset));
}

// A control character other than tab, line feed and carriage return: below U+0020, or
// U+007F..U+009F (in valid UTF-8, DEL or C2 80..C2 9F).
bool has_unsafe_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The page's elements in document order, and what the selectors said of each. An element's
// descendants are the indices after it up to `end`.
class PageIndex {
 public:
  explicit PageIndex(const xmlDoc* document) {
    if (document != nullptr) walk(document->children);
    const std::size_t count = nodes_.size();
    next_snippet_.assign(count + 1, count);
    next_link_.assign(count + 1, count);
    for (std::size_t i = count; i-- > 0;) {
      next_snippet_[i] = snippet_[i] ? i : next_snippet_[i + 1];
      next_link_[i] = link_[i] ? i : next_link_[i + 1];
    }
    walk_memo_.assign(count, kUnknown);
  }

  const std::vector<std::size_t>& links() const { return links_; }
  const std::vector<std::size_t>& notices() const { return notices_; }
  bool identity_matched() const { return identity_matched_; }
  const xmlNode* node(std::size_t index) const { return nodes_[index]; }

  // The text of all descendant text nodes, one space between nodes; kept once computed.
  const std::string& text(std::size_t index) {
    auto found = texts_.find(index);
    if (found == texts_.end()) found = texts_.emplace(index, collect_text(nodes_[index])).first;
    return found->second;
  }

  // The raw snippet of the link at `link`: the walk up its ancestors and, at the first table
  // row, along the row's following siblings. Each ancestor's answer is kept, so the walks of
  // many links never repeat one another.
  std::optional<std::size_t> snippet_for(std::size_t link) {
    std::vector<std::size_t> path;
    std::int64_t result = kNone;
    for (std::int64_t at = parent_[link]; at != kNone; at = parent_[static_cast<std::size_t>(at)]) {
      const auto ancestor = static_cast<std::size_t>(at);
      if (walk_memo_[ancestor] != kUnknown) {
        result = walk_memo_[ancestor];
        break;
      }
      path.push_back(ancestor);
      if (auto found = usable_snippet_below(ancestor)) {
        result = static_cast<std::int64_t>(*found);
        break;
      }
      if (xmlStrcasecmp(nodes_[ancestor]->name, reinterpret_cast<const xmlChar*>("tr")) == 0) {
        result = from_following_rows(ancestor);
        break;
      }
    }
    for (std::size_t visited : path) walk_memo_[visited] = result;
    if (result == kNone) return std::nullopt;
    return static_cast<std::size_t>(result);
  }

 private:
  struct Open {
    std::size_t index;
    std::array<HtmlSelector::State, 4> states;
  };

  static std::size_t index_of(const xmlNode* node) {
    return reinterpret_cast<std::uintptr_t>(node->_private) - 1;
  }

  void enter(xmlNode* node, std::vector<Open>& open) {
    std::array<HtmlSelector::State, 4> parent_states{};
    if (!open.empty()) parent_states = open.back().states;
    Open entry{nodes_.size(), {}};
    const bool link = link_selector().matches(node, parent_states[0], entry.states[0]);
    const bool snippet = snippet_selector().matches(node, parent_states[1], entry.states[1]);
    if (identity_selector().matches(node, parent_states[2], entry.states[2])) {
      identity_matched_ = true;
    }
    if (notice_selector().matches(node, parent_states[3], entry.states[3])) {
      notices_.push_back(entry.index);
    }
    if (link) links_.push_back(entry.index);
    node->_private = reinterpret_cast<void*>(static_cast<std::uintptr_t>(entry.index) + 1);
    nodes_.push_back(node);
    parent_.push_back(open.empty() ? kNone : static_cast<std::int64_t>(open.back().index));
    end_.push_back(0);
    link_.push_back(link);
    snippet_.push_back(snippet);
    open.push_back(entry);
  }

  void leave(std::vector<Open>& open) {
    end_[open.back().index] = nodes_.size();
    open.pop_back();
  }

  // Document order without recursion: the page may nest as deep as its size allows.
  void walk(xmlNode* first) {
    std::vector<Open> open;
    xmlNode* node = first;
    while (node != nullptr) {
      if (node->type == XML_ELEMENT_NODE) {
        enter(node, open);
        if (node->children != nullptr) {
          node = node->children;
          continue;
        }
        leave(open);
      }
      while (node != nullptr && node->next == nullptr) {
        node = node->parent;
        if (node == nullptr || node->type != XML_ELEMENT_NODE) {
          node = nullptr;
          break;
        }
        leave(open);
      }
      if (node != nullptr) node = node->next;
    }
    while (!open.empty()) leave(open);
  }

  static std::string collect_text(const xmlNode* element) {
    std::string text;
    bool first = true;
    const xmlNode* node = element->children;
    while (node != nullptr) {
      if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) &&
          node->content != nullptr) {
        if (!first) text += ' ';
        text += reinterpret_cast<const char*>(node->content);
        first = false;
      }
      if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
        node = node->children;
        continue;
      }
      while (node != nullptr && node != element && node->next == nullptr) node = node->parent;
      if (node == nullptr || node == element) break;
      node = node->next;
    }
    return text;
  }

  // The first descendant matched by the snippet selector, when its cleaned text is not empty.
  std::optional<std::size_t> usable_snippet_below(std::size_t index) {
    const std::size_t found = next_snippet_[index + 1];
    if (found >= end_[index]) return std::nullopt;
    if (foundation::split_at_white_space(text(found)).empty()) return std::nullopt;
    return found;
  }

  std::int64_t from_following_rows(std::size_t row) {
    for (const xmlNode* sibling = nodes_[row]->next; sibling != nullptr; sibling = sibling->next) {
      if (sibling->type != XML_ELEMENT_NODE) continue;
      const std::size_t index = index_of(sibling);
      if (next_link_[index] < end_[index]) return kNone;
      if (auto found = usable_snippet_below(index)) return static_cast<std::int64_t>(*found);
    }
    return kNone;
  }

  std::vector<const xmlNode*> nodes_;
  std::vector<std::int64_t> parent_;
  std::vector<std::size_t> end_;
  std::vector<bool> link_;
  std::vector<bool> snippet_;
  std::vector<std::size_t> next_snippet_;
  std::vector<std::size_t> next_link_;
  std::vector<std::int64_t> walk_memo_;
  std::unordered_map<std::size_t, std::string> texts_;  // only the few elements read
  std::vector<std::size_t> links_;
  std::vector<std::size_t> notices_;
  bool identity_matched_ = false;
};

bool approved_host(std::string_view host, const DuckDuckGoSettings& settings) {
  const std::string lowered = ascii_lower(host);
  return std::ranges::any_of(settings.approved_hosts, [&](const std::string& approved) {
    return ascii_lower(approved) == lowered;
  });
}

// The card's canonical destination, or none when it is not a safe public https URL.
std::optional<std::string> card_destination(std::string_view href,
                                            const DuckDuckGoSettings& settings) {
  std::string target(href);
  if (href.starts_with("//")) {
    target = "https:" + target;
  } else if (href.starts_with("/")) {
    target = settings.main_origin + target;
  }
  auto url = url::parse(target);
  if (!url) return std::nullopt;
  if (approved_host(url->host, settings) && url->path.size() >= 3 && url->path.starts_with("/l/")) {
    const auto pairs = url::parse_form_urlencoded(url->query.value_or(""));
    const auto outbound = std::ranges::find(pairs, std::string("uddg"),
                                            &std::pair<std::string, std::string>::first);
    if (outbound == pairs.end()) return std::nullopt;
    url = url::parse(outbound->second);
    if (!url) return std::nullopt;
  }
  if (url->scheme != "https" || url->host.empty() || !url->username.empty() ||
      !url->password.empty()) {
    return std::nullopt;
  }
  return url::serialize(url::without_fragment(std::move(*url)));
}

bool is_no_results_notice(std::string_view text) {
  const std::string notice = ascii_lower(clean_text(text));
  return notice == "no results" || notice == "no results." || notice == "no more results." ||
         notice.starts_with("no results found for ");
}

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

}  // namespace

std::string clean_text(std::string_view text) {
  std::string cleaned;
  for (std::string_view piece : foundation::split_at_white_space(text)) {
    if (!cleaned.empty()) cleaned += ' ';
    cleaned += piece;
  }
  return cleaned;
}

ParsedDocument parse_lite_page(std::string_view body, std::uint64_t max_results,
                               const DuckDuckGoSettings& settings) {
  xmlInitParser();
  const std::unique_ptr<xmlDoc, DocumentDeleter> document(
      htmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, "UTF-8",
                     HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
  PageIndex page(document.get());
  ParsedDocument parsed;
  std::set<std::string, std::less<>> destinations;
  const auto reject = [&](Reason reason) { ++parsed.rejected[reason]; };

  for (std::size_t link : page.links()) {
    ++parsed.result_links_seen;
    if (parsed.accepted.size() >= max_results) break;
    const std::string raw_title = page.text(link);
    const std::optional<std::size_t> snippet = page.snippet_for(link);
    const std::string raw_snippet = snippet ? page.text(*snippet) : std::string();
    if (has_unsafe_control(raw_title) || has_unsafe_control(raw_snippet)) {
      reject(Reason::unsafe_text);
      continue;
    }
    const std::string title = first_chars(clean_text(raw_title), kTitleChars);
    const std::string text = first_chars(clean_text(raw_snippet), kSnippetChars);
    const std::optional<std::string> destination =
        card_destination(attribute_value(page.node(link), "href").value_or(""), settings);
    if (!destination) {
      reject(Reason::unsafe_destination);
    } else if (title.empty()) {
      reject(Reason::empty_title);
    } else if (text.empty()) {
      reject(Reason::empty_snippet);
    } else if (!destinations.insert(*destination).second) {
      reject(Reason::duplicate_destination);
    } else {
      parsed.accepted.push_back(
          ProviderAdapterResult{title, *destination, text, std::nullopt, parsed.result_links_seen});
    }
  }

  const std::string lowered = ascii_lower(body);
  parsed.provider_identity = page.identity_matched() ||
                             (contains(lowered, "duckduckgo") && contains(lowered, "result-link"));
  parsed.verification_challenge = contains(lowered, "anomaly-modal") ||
                                  contains(lowered, "unfortunately, bots use duckduckgo too");
  parsed.rate_limit = parsed.accepted.empty() && (contains(lowered, "too many requests") ||
                                                  contains(lowered, "temporarily rate limited"));
  if (parsed.provider_identity) {
    parsed.confirmed_no_results = std::ranges::any_of(
        page.notices(), [&](std::size_t notice) { return is_no_results_notice(page.text(notice)); });
  }
  return parsed;
}

}  // namespace vask::execution::web::duckduckgo
