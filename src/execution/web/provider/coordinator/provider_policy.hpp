// The coordinator's one policy, "duckduckgo_then_brave_v1": the primary provider first, over
// direct HTTPS; the browser-driven fallback only when the primary's outcome is recoverable and
// the fallback's whole budget is still left. Exactly one attempt's batch is selected, or none;
// the attempt receipts made so far and the coordinator's receipt come back on every path.
//
// Thread safety: a run blocks its calling thread (one that may block, never a task-pool worker)
// for up to about the plan's overall time; its attempts run one after the other. While it runs it
// holds one unit of the air-gap egress count, so turning air-gap mode on waits for it; the run
// sees the mode at its next check (every attempt, exchange and poll) and ends with
// "air_gap_mode_active".
#pragma once

#include <atomic>
#include <expected>

#include "execution/web/provider/coordinator/coordinator_outcomes.hpp"
#include "execution/web/provider/coordinator/provider_adapters.hpp"

namespace vask::execution::web::provider {

// Errors (as ProviderCoordinatorFailure): "public_search_cancelled", "air_gap_mode_active",
// the primary's code (else "public_search_primary_provider_failed"),
// "public_search_overall_deadline_exceeded", the fallback's code (else
// "public_search_fallback_provider_failed").
std::expected<ProviderResearchOutcome, ProviderCoordinatorFailure> execute_research_provider_policy(
    const ProviderResearchPlan& plan, const std::atomic<bool>* cancel = nullptr,
    const ProviderAdapters& adapters = provider_adapters());

// The same for the one query of a public retrieval; a fallback that confirmed no results after a
// primary that did not fails with the fallback's code and disposition "evidence_unavailable".
std::expected<ProviderRetrievalOutcome, ProviderCoordinatorFailure>
execute_single_query_provider_policy(const ProviderSingleQueryPlan& plan,
                                     const std::atomic<bool>* cancel = nullptr,
                                     const ProviderAdapters& adapters = provider_adapters());

}  // namespace vask::execution::web::provider
