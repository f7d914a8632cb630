// One attempt of the primary search provider for one query: a form POST to the lite search
// endpoint over guarded HTTPS (public addresses only, pinned, the peer checked), at most three
// redirects followed by hand within the provider's HTTPS hosts, a bounded HTML body, and the page
// read into a terminal status with its accepted cards and rejection counts. An attempt never
// fails with an error value: every failure is a status, a code and a message in its record.
//
// Timing: the attempt stops at an internal deadline a small margin before its budget, so that
// its record, built after it stops, still reports an elapsed time within the budget.
//
// Thread safety: an attempt blocks its thread for network input and output and shares nothing;
// the cancellation flag is only read. Air-gap mode ends it like cancellation, with the code
// "air_gap_mode_active".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "execution/web/duckduckgo/duckduckgo_settings.hpp"
#include "execution/web/provider/provider_attempt_execution.hpp"
#include "execution/web/provider/provider_plans.hpp"

namespace vask::execution::web::duckduckgo {

inline constexpr std::uint64_t kMaxResponseBytes = 2'000'000;

struct DuckDuckGoAttemptInputs {
  const provider::ProviderSingleQueryPlan& plan;
  std::uint8_t attempt_order = 1;
  std::chrono::nanoseconds budget{};
  std::string overall_deadline_digest;
  const std::atomic<bool>* cancel = nullptr;
  const DuckDuckGoSettings& settings;
};

// The response as recorded for classification.
struct RecordedDuckDuckGoResponse {
  std::optional<std::uint64_t> content_length;
  // Lower-cased ASCII; empty when missing or holding a byte other than tab and space..tilde.
  std::string content_type;
  std::string body;
};

struct DuckDuckGoFailure {
  provider::ProviderAttemptTerminalStatus terminal_status{};
  std::string code;
  std::string message;
};

// Sends the plan's query and records the outcome; blocks until done, never past the budget.
provider::ProviderAttemptExecution execute_duckduckgo_attempt(
    const provider::ProviderSingleQueryPlan& plan, std::uint8_t attempt_order,
    std::chrono::nanoseconds budget, const std::string& overall_deadline_digest,
    const std::atomic<bool>* cancel, const DuckDuckGoSettings& settings = {});

// Nothing when the content type is HTML and the declared and read lengths are within
// 2,000,000 bytes; otherwise the integrity failure.
std::optional<DuckDuckGoFailure> validate_response_integrity(
    const RecordedDuckDuckGoResponse& response);

// The attempt's record for a received page: integrity, UTF-8, then the page's kind and cards.
// A fault inside the parser ends it with "duckduckgo_parser_failed".
provider::ProviderAttemptExecution classify_duckduckgo_response(
    const DuckDuckGoAttemptInputs& inputs, std::chrono::steady_clock::time_point start,
    const RecordedDuckDuckGoResponse& response);

// The attempt's record for a failure: no results, no rejections.
provider::ProviderAttemptExecution attempt_failure(const DuckDuckGoAttemptInputs& inputs,
                                                   std::chrono::steady_clock::time_point start,
                                                   provider::ProviderAttemptTerminalStatus status,
                                                   std::string code, std::string message);

}  // namespace vask::execution::web::duckduckgo
