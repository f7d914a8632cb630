#include "execution/web/provider/coordinator/provider_policy.hpp"

#include <algorithm>

#include "execution/web/provider/provider_contract.hpp"
#include "network/airgap.hpp"

namespace vask::execution::web::provider {
namespace {

using enum ProviderAttemptTerminalStatus;
using Disposition = ProviderCoordinatorDisposition;
using Clock = std::chrono::steady_clock;

bool cancelled_by(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_acquire);
}

// Whether the overall time left since `started` still holds the fallback's whole budget.
bool fallback_budget_left(CoordinatorStart started, std::uint64_t overall_ms,
                          std::uint64_t fallback_ms) {
  const std::uint64_t elapsed = whole_milliseconds(Clock::now() - started);
  const std::uint64_t left = overall_ms > elapsed ? overall_ms - elapsed : 0;
  return left >= fallback_ms;
}

// Why the run cannot reach the fallback right now, as a code and message; none when it can.
std::optional<std::pair<std::string, std::string>> fallback_refusal(
    const std::atomic<bool>* cancel, CoordinatorStart started, std::uint64_t overall_ms,
    std::uint64_t fallback_ms) {
  if (cancelled_by(cancel)) {
    return std::pair{"public_search_cancelled",
                     "public search was cancelled before fallback execution"};
  }
  if (network::airgap::air_gap_mode_active()) {
    return std::pair{network::airgap::kAirGapRefusalCode, network::airgap::kAirGapRefusalMessage};
  }
  if (!fallback_budget_left(started, overall_ms, fallback_ms)) {
    return std::pair{"public_search_overall_deadline_exceeded",
                     "the overall provider deadline expired before fallback execution"};
  }
  return std::nullopt;
}

Disposition refusal_disposition(std::string_view code) {
  return code == "public_search_cancelled" ? Disposition::cancelled : Disposition::technical_failure;
}

bool every_entry(const ProviderAttemptReceipt& receipt,
                 std::initializer_list<ProviderAttemptTerminalStatus> allowed) {
  return std::ranges::all_of(receipt.query_terminal_ledger, [&](const auto& entry) {
    return std::ranges::find(allowed, entry.terminal_status) != allowed.end();
  });
}

// The refusal of a run before its first attempt: cancellation, then air-gap mode. On success the
// run holds one unit of the egress count until the permit is dropped.
struct RunRefusal {
  Disposition disposition;
  std::string code;
  std::string message;
};

std::expected<network::airgap::EgressPermit, RunRefusal> admit_run(
    const std::atomic<bool>* cancel) {
  if (cancelled_by(cancel)) {
    return std::unexpected(RunRefusal{Disposition::cancelled, "public_search_cancelled",
                                        "public search was cancelled before provider execution"});
  }
  auto permit = network::airgap::EgressPermit::try_acquire();
  if (!permit) {
    return std::unexpected(RunRefusal{Disposition::technical_failure, permit.error().code,
                                        permit.error().message});
  }
  return std::move(*permit);
}

// The failure of a primary that ends the run without a fallback.
template <class Execution>
RunRefusal closed_primary(const Execution& primary) {
  return {primary.receipt.terminal_status == cancelled ? Disposition::cancelled
                                                       : Disposition::technical_failure,
          primary.failure_code.value_or("public_search_primary_provider_failed"),
          primary.failure_message.value_or("the primary provider failed closed")};
}

}  // namespace

std::expected<ProviderResearchOutcome, ProviderCoordinatorFailure> execute_research_provider_policy(
    const ProviderResearchPlan& plan, const std::atomic<bool>* cancel,
    const ProviderAdapters& adapters) {
  const CoordinatorStart started = Clock::now();
  const auto fail = [&](std::vector<ProviderAttemptReceipt> attempts,
                        std::optional<ProviderFallbackReason> reason, Disposition disposition,
                        std::string code, std::string message) {
    return std::unexpected(research_coordinator_failure(plan, started, std::move(attempts), reason,
                                                        disposition, std::move(code),
                                                        std::move(message)));
  };
  auto permit = admit_run(cancel);
  if (!permit) {
    return fail({}, std::nullopt, permit.error().disposition, std::move(permit.error().code),
                std::move(permit.error().message));
  }

  ProviderResearchAttemptExecution primary = execute_research_provider_attempt(
      plan, PublicSearchProviderId::duckduckgo_lite, 1,
      milliseconds_duration(plan.duckduckgo_budget_ms), cancel, adapters);
  const ProviderAttemptReceipt first = primary.receipt;
  std::optional<ProviderFallbackReason> reason;
  if (std::ranges::any_of(first.query_terminal_ledger,
                          [](const auto& e) { return e.terminal_status == confirmed_no_results; })) {
    reason = ProviderFallbackReason::primary_confirmed_no_results;
  } else {
    reason = fallback_reason_for(first.terminal_status, primary.records.size(),
                                 plan.minimum_canonical_result_count);
    if (!reason && first.terminal_status == completed_with_results) {
      return selected_research(plan, started, std::move(primary), {}, std::nullopt);
    }
    if (!reason) {
      RunRefusal closed = closed_primary(primary);
      return fail({first}, std::nullopt, closed.disposition, std::move(closed.code),
                  std::move(closed.message));
    }
  }
  if (auto refusal = fallback_refusal(cancel, started, plan.overall_timeout_ms,
                                      plan.brave_budget_ms)) {
    return fail({first}, reason, refusal_disposition(refusal->first), std::move(refusal->first),
                std::move(refusal->second));
  }

  ProviderResearchAttemptExecution fallback = execute_research_provider_attempt(
      plan, PublicSearchProviderId::brave_search, 2, milliseconds_duration(plan.brave_budget_ms),
      cancel, adapters);
  std::vector<ProviderAttemptReceipt> attempts = {first, fallback.receipt};
  if (every_entry(fallback.receipt, {completed_with_results, confirmed_no_results}) &&
      !fallback.records.empty()) {
    return selected_research(plan, started, std::move(fallback), std::move(attempts), reason);
  }
  const std::size_t count = plan.queries.size();
  if (first.query_terminal_ledger.size() == count &&
      fallback.receipt.query_terminal_ledger.size() == count &&
      every_entry(first, {confirmed_no_results}) &&
      every_entry(fallback.receipt, {confirmed_no_results})) {
    ProviderCoordinatorReceipt receipt = research_coordinator_receipt(
        plan, started, attempts, reason, std::nullopt, std::nullopt,
        Disposition::confirmed_no_results);
    return ProviderResearchOutcome{std::move(fallback.query_results), {}, std::move(attempts),
                                   std::move(receipt)};
  }
  const Disposition disposition = fallback.receipt.terminal_status == cancelled
                                      ? Disposition::cancelled
                                      : Disposition::technical_failure;
  return fail(std::move(attempts), reason, disposition,
              fallback.failure_code.value_or("public_search_fallback_provider_failed"),
              fallback.failure_message.value_or(
                  "the fallback provider produced no usable selected batch"));
}

std::expected<ProviderRetrievalOutcome, ProviderCoordinatorFailure>
execute_single_query_provider_policy(const ProviderSingleQueryPlan& plan,
                                     const std::atomic<bool>* cancel,
                                     const ProviderAdapters& adapters) {
  const CoordinatorStart started = Clock::now();
  const std::string& deadline_digest = plan.overall_deadline_digest;
  const auto fail = [&](std::vector<ProviderAttemptReceipt> attempts,
                        std::optional<ProviderFallbackReason> reason, Disposition disposition,
                        std::string code, std::string message) {
    return std::unexpected(coordinator_failure(plan, deadline_digest, started, std::move(attempts),
                                               reason, disposition, std::move(code),
                                               std::move(message)));
  };
  auto permit = admit_run(cancel);
  if (!permit) {
    return fail({}, std::nullopt, permit.error().disposition, std::move(permit.error().code),
                std::move(permit.error().message));
  }

  ProviderAttemptExecution primary = adapters.duckduckgo(
      plan, 1, milliseconds_duration(plan.duckduckgo_budget_ms), deadline_digest, cancel);
  const ProviderAttemptReceipt first = primary.receipt;
  const std::optional<ProviderFallbackReason> reason = fallback_reason_for(
      first.terminal_status, primary.records.size(), plan.minimum_canonical_result_count);
  if (!reason && first.terminal_status == completed_with_results) {
    return selected_retrieval(plan, deadline_digest, started, std::move(primary), {},
                              std::nullopt);
  }
  if (!reason) {
    RunRefusal closed = closed_primary(primary);
    return fail({first}, std::nullopt, closed.disposition, std::move(closed.code),
                std::move(closed.message));
  }
  // The fallback runs only with its whole budget: a shorter one would be recorded against a
  // budget the contract check does not accept.
  if (auto refusal = fallback_refusal(cancel, started, plan.overall_timeout_ms,
                                      plan.brave_budget_ms)) {
    return fail({first}, reason, refusal_disposition(refusal->first), std::move(refusal->first),
                std::move(refusal->second));
  }

  ProviderAttemptExecution fallback = adapters.brave(
      plan, 2, milliseconds_duration(plan.brave_budget_ms), deadline_digest, cancel);
  std::vector<ProviderAttemptReceipt> attempts = {first, fallback.receipt};
  const ProviderAttemptTerminalStatus second = fallback.receipt.terminal_status;
  if (second == completed_with_results && !fallback.records.empty()) {
    return selected_retrieval(plan, deadline_digest, started, std::move(fallback),
                              std::move(attempts), reason);
  }
  if (first.terminal_status == confirmed_no_results && second == confirmed_no_results) {
    ProviderCoordinatorReceipt receipt =
        coordinator_receipt(plan, deadline_digest, started, attempts, reason, std::nullopt,
                            std::nullopt, Disposition::confirmed_no_results);
    return ProviderRetrievalOutcome{{}, {}, std::move(attempts), std::move(receipt)};
  }
  Disposition disposition = Disposition::technical_failure;
  if (second == cancelled) disposition = Disposition::cancelled;
  if (second == confirmed_no_results) disposition = Disposition::evidence_unavailable;
  return fail(std::move(attempts), reason, disposition,
              fallback.failure_code.value_or("public_search_fallback_provider_failed"),
              fallback.failure_message.value_or(
                  "the fallback provider produced no usable selected batch"));
}

}  // namespace vask::execution::web::provider
