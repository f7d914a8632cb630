#include "execution/web/retrieval/headless/brave_search.hpp"

#include <thread>
#include <utility>

#include "execution/web/retrieval/headless/brave_page_script.hpp"
#include "execution/web/retrieval/headless/cdp_session.hpp"
#include "execution/web/retrieval/result_normalization.hpp"
#include "execution/web/retrieval/source_hosts.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "network/airgap.hpp"
#include "url/url.hpp"

namespace vask::execution::web::retrieval {
namespace {

using namespace std::chrono_literals;
using foundation::Json;
using provider::ProviderOwnedResourceCleanupStatus;

constexpr std::size_t kMaxQueryChars = 500;
constexpr auto kMaxBudget = 20s;
constexpr auto kPollInterval = 100ms;
constexpr auto kStableFor = 1500ms;
constexpr std::string_view kAirGapMessage =
    "Air-Gap Mode is active. VASK blocked this outbound network operation.";
constexpr std::string_view kChallengeWords[] = {
    "captcha", "unusual traffic", "verification challenge",
    "confirm this search was made by a human"};

std::unexpected<RetrievalFailure> failure(std::string_view code, std::string message) {
  return std::unexpected(RetrievalFailure::make(code, std::move(message)));
}

struct RenderedSearchPage {
  std::string ready_state;
  std::string page_url;
  std::string title;
  std::string body_preview;
  std::optional<std::string> no_results_marker;
  std::vector<SearchResultSnippet> results;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RenderedSearchPage;
    return open_record("RenderedSearchPage", required(&T::ready_state, "readyState"),
                       required(&T::page_url, "pageUrl"), required(&T::title, "title"),
                       required(&T::body_preview, "bodyPreview"),
                       optional(&T::no_results_marker, "noResultsMarker"),
                       required(&T::results, "results"));
  }
};

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return ascii_lower(a) == ascii_lower(b);
}

// A challenge page shows its words without result cards; the query is taken out first, since
// title and preview echo it (a search about captchas is not a challenge).
bool is_challenge(const RenderedSearchPage& page, std::string_view query) {
  if (!page.results.empty()) return false;
  std::string text = ascii_lower(page.title + " " + page.body_preview);
  const std::string lowered_query = ascii_lower(query);
  for (std::size_t at = text.find(lowered_query); !lowered_query.empty() && at != std::string::npos;
       at = text.find(lowered_query, at)) {
    text.replace(at, lowered_query.size(), " ");
  }
  for (std::string_view word : kChallengeWords) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

bool has_control(std::string_view query) { return foundation::has_control_character(query); }

// A short, escaped excerpt of browser text for messages.
std::string quoted_excerpt(std::string_view text) {
  std::string out = "\"";
  std::size_t kept = 0;
  for (char c : text) {
    if (++kept > 64) break;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      out += '\\';
      out += 'x';
      static constexpr char kHex[] = "0123456789abcdef";
      out += kHex[static_cast<unsigned char>(c) >> 4U];
      out += kHex[static_cast<unsigned char>(c) & 0xFU];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool same_cards(const std::vector<SearchResultSnippet>& a, const std::vector<SearchResultSnippet>& b) {
  return a == b;
}

// Merges the cards of a new reading into the accumulated list: a card seen again keeps the
// longer title and snippet; cards missing from the new reading stay.
std::vector<SearchResultSnippet> merged(std::vector<SearchResultSnippet> accumulated,
                                        const std::vector<SearchResultSnippet>& fresh) {
  std::vector<SearchResultSnippet> out;
  for (const SearchResultSnippet& card : fresh) {
    auto match = std::ranges::find(accumulated, card.url, &SearchResultSnippet::url);
    if (match == accumulated.end()) {
      push_unique_result(out, card);
      continue;
    }
    SearchResultSnippet kept = std::move(*match);
    accumulated.erase(match);
    if (foundation::count_scalar_values(card.title) > foundation::count_scalar_values(kept.title)) {
      kept.title = card.title;
    }
    if (foundation::count_scalar_values(card.snippet) >
        foundation::count_scalar_values(kept.snippet)) {
      kept.snippet = card.snippet;
      if (card.source_timestamp) kept.source_timestamp = card.source_timestamp;
    } else if (!kept.source_timestamp) {
      kept.source_timestamp = card.source_timestamp;
    }
    push_unique_result(out, std::move(kept));
  }
  for (SearchResultSnippet& rest : accumulated) push_unique_result(out, std::move(rest));
  return out;
}

std::expected<RenderedSearchPage, RetrievalFailure> read_page(const Json& answer) {
  const Json* value = nullptr;
  if (answer.is_object() && answer.contains("result") && answer.at("result").is_object() &&
      answer.at("result").contains("value")) {
    value = &answer.at("result").at("value");
  }
  if (value != nullptr && value->is_string()) {
    foundation::Result<Json> json = foundation::read_json(value->get_ref<const std::string&>());
    if (!json) {
      return failure("headless_search_dom_invalid",
                     "the rendered search result data is invalid: " + json.error().message);
    }
    auto page = foundation::read_json_value<RenderedSearchPage>(*json);
    if (!page) {
      return failure("headless_search_dom_invalid",
                     "the rendered search result data is invalid: " + page.error().message);
    }
    return std::move(*page);
  }
  if (answer.is_object() && answer.contains("exceptionDetails")) {
    return failure("headless_search_dom_invalid",
                   "DevTools could not evaluate the rendered result DOM: " +
                       foundation::write_compact_json(answer.at("exceptionDetails")).substr(0, 200));
  }
  RenderedSearchPage loading;
  loading.ready_state = "loading";
  return loading;
}

std::expected<std::vector<SearchResultSnippet>, RetrievalFailure> diagnose(
    const std::optional<RenderedSearchPage>& last) {
  RenderedSearchPage page;
  page.ready_state = "loading";
  if (last) page = *last;
  const bool verified = brave_page_identity_verified(page.page_url);
  if (verified && page.no_results_marker) {
    return failure("headless_search_confirmed_no_results",
                   "the verified Brave Search result page exposed a provider-owned no-results "
                   "marker");
  }
  return failure("headless_search_no_results",
                 "the rendered Brave Search surface returned no canonical result cards "
                 "(readyState=" +
                     quoted_excerpt(page.ready_state) +
                     ", pageIdentityVerified=" + (verified ? "true" : "false") + ")");
}

}  // namespace

bool brave_page_identity_verified(std::string_view page_url) {
  const foundation::Result<url::Url> url = url::parse(page_url);
  return url && url->scheme == "https" && is_host_or_subdomain(url->host, kBraveSearchHost) &&
         url->path == "/search";
}

std::expected<std::vector<SearchResultSnippet>, RetrievalFailure> retrieve_with_browser(
    const HeadlessChromium& browser, std::string_view query, std::size_t max_results,
    SearchDeadline deadline, const std::atomic<bool>* cancelled) {
  auto websocket = browser.page_websocket_url(deadline);
  if (!websocket) return std::unexpected(websocket.error());
  auto session = CdpSession::connect(*websocket, deadline);
  if (!session) return std::unexpected(session.error());

  url::Url address;
  address.scheme = "https";
  address.host = std::string(kBraveSearchHost);
  address.path = "/search";
  address.query = url::serialize_form_urlencoded({{"q", std::string(query)}, {"source", "web"}});
  if (auto navigated = session->command("Page.navigate", Json{{"url", url::serialize(address)}},
                                        deadline);
      !navigated) {
    return std::unexpected(navigated.error());
  }
  auto last_change = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> first_complete;
  std::vector<SearchResultSnippet> accumulated;
  std::optional<RenderedSearchPage> last_page;
  const Json evaluate = {{"expression", brave_page_script()}, {"returnByValue", true}};
  while (true) {
    if (cancelled != nullptr && cancelled->load(std::memory_order_acquire)) {
      return failure("headless_search_cancelled",
                     "the headless search was cancelled during provider execution");
    }
    if (network::airgap::air_gap_mode_active()) {
      return failure(network::airgap::kAirGapRefusalCode, std::string(kAirGapMessage));
    }
    std::expected<Json, RetrievalFailure> answer =
        session->command("Runtime.evaluate", evaluate, deadline);
    std::expected<RenderedSearchPage, RetrievalFailure> page =
        answer ? read_page(*answer) : std::unexpected(answer.error());
    if (!page) {
      if (std::chrono::steady_clock::now() < deadline) return std::unexpected(page.error());
      if (!accumulated.empty()) return normalize_results(std::move(accumulated), max_results);
      return diagnose(last_page);
    }
    if (is_challenge(*page, query)) {
      return failure("headless_search_challenge",
                     "the search provider returned a browser verification challenge");
    }
    const auto now = std::chrono::steady_clock::now();
    std::vector<SearchResultSnippet> next =
        merged(accumulated, normalize_results(page->results, kMaxSearchResults));
    if (!same_cards(next, accumulated)) last_change = now;
    accumulated = std::move(next);
    if (equals_ignoring_ascii_case(page->ready_state, "complete")) {
      if (!first_complete) first_complete = now;
      if (!accumulated.empty() && now - std::max(*first_complete, last_change) >= kStableFor) {
        return normalize_results(std::move(accumulated), max_results);
      }
    } else {
      first_complete.reset();
    }
    last_page = std::move(*page);
    if (now >= deadline) {
      if (!accumulated.empty()) return normalize_results(std::move(accumulated), max_results);
      return diagnose(last_page);
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
  }
}

BraveSearchOutcome retrieve_brave_sources_with_timeout_observed(
    std::string_view query, std::optional<std::size_t> max_results,
    std::chrono::milliseconds budget, const std::atomic<bool>* cancelled,
    const std::vector<std::string>& extra_browser_arguments) {
  using enum ProviderOwnedResourceCleanupStatus;
  const auto refuse = [](ProviderOwnedResourceCleanupStatus status, std::string_view code,
                         std::string message) {
    return BraveSearchOutcome{failure(code, std::move(message)), status};
  };
  foundation::Result<network::airgap::EgressPermit> permit =
      network::airgap::EgressPermit::try_acquire();
  if (!permit) return refuse(not_required, network::airgap::kAirGapRefusalCode, std::string(kAirGapMessage));
  if (cancelled != nullptr && cancelled->load(std::memory_order_acquire)) {
    return refuse(not_required, "headless_search_cancelled",
                  "the headless search was cancelled before browser launch");
  }
  const std::string_view trimmed = foundation::trim_white_space(query);
  if (trimmed.empty() || foundation::count_scalar_values(trimmed) > kMaxQueryChars ||
      has_control(trimmed)) {
    return refuse(not_required, "headless_search_query_invalid",
                  "the search query is empty or exceeds the connector bound");
  }
  const std::size_t count = std::clamp<std::size_t>(max_results.value_or(10), 1, 10);
  const auto clamped = std::clamp<std::chrono::milliseconds>(budget, 1ms, kMaxBudget);
  const SearchDeadline deadline = std::chrono::steady_clock::now() + clamped;

  const std::optional<std::filesystem::path> executable = find_headless_browser();
  if (!executable) {
    return refuse(not_established, "headless_browser_unavailable",
                  "Brave Browser, Chromium, or Google Chrome is not installed");
  }
  auto browser = HeadlessChromium::launch(*executable, deadline, extra_browser_arguments);
  if (!browser) return BraveSearchOutcome{std::unexpected(browser.error()), not_established};
  auto outcome = retrieve_with_browser(*browser, trimmed, count, deadline, cancelled);
  const bool cleaned = browser->cleanup();
  return BraveSearchOutcome{std::move(outcome), cleaned ? verified : failed};
}

}  // namespace vask::execution::web::retrieval
