// The fallback search: one query answered by the provider's result page rendered in a headless
// browser and read by a script until its result set holds still. Refused under air-gap mode; a
// running search ends at its next poll once air-gap mode comes on or the caller cancels. The
// browser and its profile are removed on every path after launch.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/web/provider/provider_records.hpp"
#include "execution/web/retrieval/headless/headless_chromium.hpp"
#include "execution/web/retrieval/headless/retrieval_failure.hpp"
#include "execution/web/retrieval/source_evidence.hpp"

namespace vask::execution::web::retrieval {

struct BraveSearchOutcome {
  std::expected<std::vector<SearchResultSnippet>, RetrievalFailure> outcome;
  provider::ProviderOwnedResourceCleanupStatus cleanup_status{};
};

// Runs `query` (trimmed; 1 to 500 characters, no control character) under a budget clamped to
// 1 ms..20 s, returning at most `max_results` (absent: 10; clamped to 1..10) normalised cards.
// `cancelled`, when given, is read before launch and at every poll. `extra_browser_arguments`
// are added to the browser's command line (tests only: the product passes none).
BraveSearchOutcome retrieve_brave_sources_with_timeout_observed(
    std::string_view query, std::optional<std::size_t> max_results,
    std::chrono::milliseconds budget, const std::atomic<bool>* cancelled = nullptr,
    const std::vector<std::string>& extra_browser_arguments = {});

// The search on a running browser. Requires: `query` passed the checks above; 1 <= max_results
// <= 10.
std::expected<std::vector<SearchResultSnippet>, RetrievalFailure> retrieve_with_browser(
    const HeadlessChromium& browser, std::string_view query, std::size_t max_results,
    SearchDeadline deadline, const std::atomic<bool>* cancelled);

// Whether `page_url` is an https page of the provider's host (or a subdomain) at path "/search".
bool brave_page_identity_verified(std::string_view page_url);

}  // namespace vask::execution::web::retrieval
