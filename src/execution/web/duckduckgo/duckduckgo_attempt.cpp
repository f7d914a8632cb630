#include "execution/web/duckduckgo/duckduckgo_attempt.hpp"

#include <algorithm>
#include <set>

#include "execution/web/duckduckgo/lite_page.hpp"
#include "foundation/unicode_text.hpp"
#include "http/http_client.hpp"
#include "http/status_reason.hpp"
#include "network/airgap.hpp"
#include "network_destination/destination_guard.hpp"
#include "url/url.hpp"

namespace vask::execution::web::duckduckgo {
namespace {

using namespace std::chrono_literals;
using provider::ProviderAttemptExecution;
using provider::ProviderAttemptTerminalStatus;
using enum provider::ProviderAttemptTerminalStatus;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kUserAgent = "VASK/0.2 public-search";
constexpr std::size_t kReadChunkBytes = 16'384;
constexpr int kMaxRedirects = 3;
constexpr auto kMaxConnectTime = 3s;
// Kept back from the budget for building the record after the attempt stops.
constexpr auto kMinDeadlineMargin = 100ms;
constexpr auto kMaxDeadlineMargin = 250ms;
constexpr std::string_view kBudgetOrLoop =
    "DuckDuckGo request exceeded its budget or repeated a redirect";

bool cancelled_by(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_acquire);
}

bool stop_requested(const std::atomic<bool>* cancel) {
  return cancelled_by(cancel) || network::airgap::air_gap_mode_active();
}

// The failure of a stop at `moment`: air-gap mode has its own code.
DuckDuckGoFailure stop_failure(std::string_view moment) {
  if (network::airgap::air_gap_mode_active()) {
    return {cancelled, network::airgap::kAirGapRefusalCode, network::airgap::kAirGapRefusalMessage};
  }
  return {cancelled, "public_search_cancelled",
          "public search was cancelled " + std::string(moment)};
}

bool printable_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
}

std::string recorded_content_type(std::optional<std::string_view> header) {
  if (!header || !printable_ascii(*header)) return {};
  std::string lowered(*header);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// `text` between double quotes with quotes, backslashes and tabs escaped.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\t') {
      out += "\\t";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

bool approved_request_url(const url::Url& url, const DuckDuckGoSettings& settings) {
  if (url.scheme != "https" || url.host.empty() || !url.username.empty() ||
      !url.password.empty()) {
    return false;
  }
  return std::ranges::any_of(settings.approved_hosts, [&](const std::string& host) {
    return host.size() == url.host.size() &&
           std::ranges::equal(host, url.host, [](char a, char b) {
             const auto lower = [](char c) {
               return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
             };
             return lower(a) == lower(b);
           });
  });
}

bool is_lookup_failure(const foundation::Error& error) {
  return error.message == network_destination::kResolutionFailedMessage ||
         error.message == network_destination::kResolutionTimedOutMessage ||
         error.message == network_destination::kResolutionEmptyMessage;
}

std::optional<network_destination::DestinationRoute> route_for(
    const network_destination::CanonicalPublicDestination& destination,
    const DuckDuckGoSettings& settings) {
  const auto found = std::ranges::find(settings.routes, destination.url.host,
                                       &network_destination::DestinationRoute::host);
  if (found == settings.routes.end()) return std::nullopt;
  return *found;
}

std::chrono::milliseconds ceil_milliseconds(Clock::duration left) {
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(left), 1ms);
}

// One exchange of a request cycle: judges the head as it arrives and reads the body within the
// limits, recording the failure, the redirect or the page.
class LiteExchange final : public http::ResponseHandler {
 public:
  LiteExchange(const network_destination::CanonicalPublicDestination& destination,
               const std::optional<network_destination::DestinationRoute>& route,
               Clock::time_point deadline, const std::atomic<bool>* cancel, int redirects)
      : destination_(destination),
        route_(route),
        deadline_(deadline),
        cancel_(cancel),
        redirects_(redirects) {}

  bool on_head(const http::ResponseHead& head) override {
    head_seen_ = true;
    if (auto peer = network_destination::validate_connected_peer(
            destination_, network_destination::routed_peer(destination_, head.peer, route_));
        !peer) {
      return fail({security_failure, "duckduckgo_origin_policy_violation", peer.error().message});
    }
    const std::uint16_t status = head.status;
    if (status == 429) return fail({rate_limited, "duckduckgo_rate_limited", "DuckDuckGo returned HTTP 429"});
    if (status >= 300 && status <= 399) {
      if (redirects_ >= kMaxRedirects) {
        return fail({security_failure, "duckduckgo_redirect_limit",
                     "DuckDuckGo exceeded the redirect limit"});
      }
      const std::optional<std::string_view> location = head.header("location");
      if (!location || !printable_ascii(*location)) {
        return fail({security_failure, "duckduckgo_redirect_invalid",
                     "DuckDuckGo returned a redirect without a valid Location"});
      }
      location_ = std::string(*location);
      return false;
    }
    if (status >= 200 && status <= 299) {
      success_ = true;
      response_.content_type = recorded_content_type(head.header("content-type"));
      response_.content_length = head.content_length;
      if (auto broken = validate_response_integrity(response_)) return fail(std::move(*broken));
      return true;
    }
    const std::string message = "DuckDuckGo returned HTTP " + std::to_string(status) + " " +
                                std::string(http::status_reason_phrase(status).value_or(
                                    "<unknown status code>"));
    if (status == 401 || status == 403) {
      return fail({challenge, "duckduckgo_provider_challenge", message});
    }
    return fail({unavailable, "duckduckgo_unavailable", message});
  }

  bool on_body(std::string_view bytes) override {
    if (Clock::now() >= deadline_) {
      return fail({timeout, "duckduckgo_timeout",
                   "DuckDuckGo response exceeded the assigned provider budget"});
    }
    if (stop_requested(cancel_)) return fail(stop_failure("while reading DuckDuckGo"));
    if (response_.body.size() + bytes.size() > kMaxResponseBytes) {
      return fail({integrity_failure, "duckduckgo_response_too_large",
                   "DuckDuckGo response exceeded the byte limit"});
    }
    response_.body.append(bytes);
    return true;
  }

  // The failure of a transfer that ended without a judged answer.
  DuckDuckGoFailure transfer_failure(http::TransferFailure failure) const {
    switch (failure) {
      case http::TransferFailure::timed_out:
        if (success_) {
          return {timeout, "duckduckgo_timeout",
                  "DuckDuckGo response exceeded the assigned provider budget"};
        }
        return {timeout, "duckduckgo_timeout", "the DuckDuckGo request timed out"};
      case http::TransferFailure::stopped:
        return stop_failure(head_seen_ ? "while reading DuckDuckGo"
                                       : "during the DuckDuckGo request");
      case http::TransferFailure::body_unreadable:
        return {unavailable, "duckduckgo_read_failed", "the DuckDuckGo response could not be read"};
      case http::TransferFailure::no_response:
      case http::TransferFailure::refused_by_handler:
        break;
    }
    return {unavailable, "duckduckgo_unavailable", "DuckDuckGo could not be reached"};
  }

  const std::optional<DuckDuckGoFailure>& failure() const { return failure_; }
  const std::optional<std::string>& location() const { return location_; }
  const RecordedDuckDuckGoResponse& response() const { return response_; }

 private:
  bool fail(DuckDuckGoFailure failure) {
    failure_ = std::move(failure);
    return false;
  }

  const network_destination::CanonicalPublicDestination& destination_;
  const std::optional<network_destination::DestinationRoute>& route_;
  Clock::time_point deadline_;
  const std::atomic<bool>* cancel_;
  int redirects_;
  bool head_seen_ = false;
  bool success_ = false;
  std::optional<DuckDuckGoFailure> failure_;
  std::optional<std::string> location_;
  RecordedDuckDuckGoResponse response_;
};

http::Request search_request(const network_destination::CanonicalPublicDestination& destination,
                             const std::optional<network_destination::DestinationRoute>& route,
                             const std::string& query) {
  http::Request request = network_destination::pinned_request(destination, route);
  request.method = http::Method::post;
  request.headers = {{"User-Agent", std::string(kUserAgent)},
                     {"Accept", "text/html,application/xhtml+xml"},
                     {"Accept-Language", "en-US,en;q=0.8"},
                     {"Cache-Control", "no-store"},
                     {"DNT", "1"},
                     {"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = url::serialize_form_urlencoded({{"q", query}});
  return request;
}

http::ClientSettings client_settings(std::chrono::nanoseconds budget, Clock::duration left) {
  http::ClientSettings settings;
  const auto limit = std::min<Clock::duration>(budget, left);
  settings.connect_timeout = ceil_milliseconds(std::min<Clock::duration>(limit, kMaxConnectTime));
  settings.total_timeout = ceil_milliseconds(limit);
  settings.receive_buffer_bytes = kReadChunkBytes;
  return settings;
}

}  // namespace

std::optional<DuckDuckGoFailure> validate_response_integrity(
    const RecordedDuckDuckGoResponse& response) {
  if (!response.content_type.starts_with("text/html") &&
      !response.content_type.starts_with("application/xhtml+xml")) {
    return DuckDuckGoFailure{integrity_failure, "duckduckgo_content_type_invalid",
                             "DuckDuckGo returned unsupported content type " +
                                 debug_quoted(response.content_type)};
  }
  if ((response.content_length && *response.content_length > kMaxResponseBytes) ||
      response.body.size() > kMaxResponseBytes) {
    return DuckDuckGoFailure{integrity_failure, "duckduckgo_response_too_large",
                             "DuckDuckGo response exceeded the byte limit"};
  }
  return std::nullopt;
}

ProviderAttemptExecution attempt_failure(const DuckDuckGoAttemptInputs& inputs,
                                         Clock::time_point start, ProviderAttemptTerminalStatus status,
                                         std::string code, std::string message) {
  provider::ProviderAttemptEnding ending;
  ending.terminal_status = status;
  ending.owned_resource_cleanup_status = provider::ProviderOwnedResourceCleanupStatus::not_required;
  ending.elapsed_ms = provider::whole_milliseconds(Clock::now() - start);
  ending.failure_code = std::move(code);
  ending.failure_message = std::move(message);
  return ProviderAttemptExecution::create(
      inputs.plan, provider::PublicSearchProviderId::duckduckgo_lite, inputs.attempt_order,
      provider::whole_milliseconds(inputs.budget), inputs.overall_deadline_digest,
      std::move(ending));
}

ProviderAttemptExecution classify_duckduckgo_response(const DuckDuckGoAttemptInputs& inputs,
                                                      Clock::time_point start,
                                                      const RecordedDuckDuckGoResponse& response) {
  if (auto broken = validate_response_integrity(response)) {
    return attempt_failure(inputs, start, broken->terminal_status, std::move(broken->code),
                           std::move(broken->message));
  }
  if (!foundation::is_valid_utf8(response.body)) {
    return attempt_failure(inputs, start, integrity_failure, "duckduckgo_encoding_invalid",
                           "the DuckDuckGo response is not valid UTF-8");
  }
  std::optional<ParsedDocument> parsed;
  try {
    parsed = parse_lite_page(response.body, inputs.plan.max_results, inputs.settings);
  } catch (...) {
    return attempt_failure(
        inputs, start, parser_failure, "duckduckgo_parser_failed",
        "DuckDuckGo result parsing failed inside the contained parser boundary");
  }

  provider::ProviderAttemptEnding ending;
  if (parsed->verification_challenge) {
    ending.terminal_status = challenge;
    ending.failure_code = "duckduckgo_provider_challenge";
    ending.failure_message = "DuckDuckGo returned a provider-owned verification challenge";
  } else if (parsed->rate_limit) {
    ending.terminal_status = rate_limited;
    ending.failure_code = "duckduckgo_rate_limited";
    ending.failure_message = "DuckDuckGo returned a provider-owned rate-limit response";
  } else if (!parsed->accepted.empty()) {
    ending.terminal_status = completed_with_results;
  } else if (parsed->confirmed_no_results) {
    ending.terminal_status = confirmed_no_results;
  } else if (parsed->result_links_seen > 0 && parsed->provider_identity) {
    ending.terminal_status = result_rejected;
    ending.failure_code = "duckduckgo_results_rejected";
    ending.failure_message =
        "DuckDuckGo returned result records but none survived the public URL and evidence policy";
  } else {
    ending.terminal_status = integrity_failure;
    ending.failure_code = "duckduckgo_surface_incompatible";
    ending.failure_message = "DuckDuckGo returned an unrecognized result surface";
  }
  ending.results = std::move(parsed->accepted);
  ending.rejected_result_counts = std::move(parsed->rejected);
  ending.owned_resource_cleanup_status = provider::ProviderOwnedResourceCleanupStatus::not_required;
  ending.elapsed_ms = provider::whole_milliseconds(Clock::now() - start);
  return ProviderAttemptExecution::create(
      inputs.plan, provider::PublicSearchProviderId::duckduckgo_lite, inputs.attempt_order,
      provider::whole_milliseconds(inputs.budget), inputs.overall_deadline_digest,
      std::move(ending));
}

ProviderAttemptExecution execute_duckduckgo_attempt(const provider::ProviderSingleQueryPlan& plan,
                                                    std::uint8_t attempt_order,
                                                    std::chrono::nanoseconds budget,
                                                    const std::string& overall_deadline_digest,
                                                    const std::atomic<bool>* cancel,
                                                    const DuckDuckGoSettings& settings) {
  const Clock::time_point start = Clock::now();
  const DuckDuckGoAttemptInputs inputs{plan, attempt_order, budget, overall_deadline_digest,
                                       cancel, settings};
  const auto end_with = [&](DuckDuckGoFailure failure) {
    return attempt_failure(inputs, start, failure.terminal_status, std::move(failure.code),
                           std::move(failure.message));
  };
  foundation::Result<network::airgap::EgressPermit> permit =
      network::airgap::EgressPermit::try_acquire();
  if (!permit || cancelled_by(cancel)) return end_with(stop_failure("before the DuckDuckGo request"));

  const auto positive_budget = std::max(budget, std::chrono::nanoseconds(0));
  // A tenth of the budget, at least 100 ms (curl's timers overshoot by tens of milliseconds),
  // never more than half the budget nor kMaxDeadlineMargin.
  const auto margin = std::min<std::chrono::nanoseconds>(
      {std::max<std::chrono::nanoseconds>(positive_budget / 10, kMinDeadlineMargin),
       positive_budget / 2, kMaxDeadlineMargin});
  const Clock::time_point deadline = start + (positive_budget - margin);
  foundation::Result<url::Url> current = url::parse(settings.search_endpoint);
  if (!current) {
    return end_with({internal_failure, "duckduckgo_endpoint_invalid", current.error().message});
  }
  std::set<std::string, std::less<>> requested;
  int redirects = 0;
  while (true) {
    if (stop_requested(cancel)) return end_with(stop_failure("during the DuckDuckGo request"));
    const std::string current_text = url::serialize(*current);
    const bool expired = Clock::now() >= deadline;
    if (expired || !requested.insert(current_text).second) {
      if (expired) return end_with({timeout, "duckduckgo_timeout", std::string(kBudgetOrLoop)});
      return end_with({security_failure, "duckduckgo_redirect_loop", std::string(kBudgetOrLoop)});
    }
    if (!approved_request_url(*current, settings)) {
      return end_with({security_failure, "duckduckgo_origin_policy_violation",
                       "DuckDuckGo redirected outside the approved HTTPS provider origins"});
    }
    auto destination = network_destination::resolve_public_https_blocking(
        current_text, {.deadline = deadline, .resolver = settings.resolver});
    if (!destination) {
      if (is_lookup_failure(destination.error())) {
        return end_with({unavailable, "duckduckgo_unavailable", destination.error().message});
      }
      return end_with({security_failure, "duckduckgo_origin_policy_violation",
                       destination.error().message});
    }
    const auto route = route_for(*destination, settings);
    // A client per request, since each request's time limit is the time left.
    const Clock::duration left = std::max<Clock::duration>(deadline - Clock::now(), 0ns);
    auto client = http::Client::create(client_settings(positive_budget, left));
    if (!client) {
      return end_with({internal_failure, "duckduckgo_client_invalid", client.error().message});
    }
    LiteExchange exchange(*destination, route, deadline, cancel, redirects);
    const auto sent = client->perform(search_request(*destination, route, plan.query), exchange,
                                      [cancel] { return stop_requested(cancel); });
    if (exchange.failure()) return end_with(*exchange.failure());
    if (exchange.location()) {
      auto next = url::resolve(*current, *exchange.location());
      if (!next) {
        return end_with({security_failure, "duckduckgo_redirect_invalid", next.error().message});
      }
      current = std::move(next);
      ++redirects;
      continue;
    }
    if (!sent) return end_with(exchange.transfer_failure(sent.error()));
    return classify_duckduckgo_response(inputs, start, exchange.response());
  }
}

}  // namespace vask::execution::web::duckduckgo
