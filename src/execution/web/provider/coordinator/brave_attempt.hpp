// The fallback provider's adapter: one browser-driven search for one single-query plan, its
// failure codes mapped to attempt statuses, recorded as a provider attempt. The search is given a
// budget a margin short of the attempt's, leaving time to remove the browser and write the record
// within the budget.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "execution/web/provider/provider_attempt_execution.hpp"
#include "execution/web/provider/provider_plans.hpp"

namespace vask::execution::web::provider {

// Blocks until the browser search ends and its browser is gone. Never fails.
ProviderAttemptExecution execute_brave_attempt(
    const ProviderSingleQueryPlan& plan, std::uint8_t attempt_order, std::chrono::nanoseconds budget,
    const std::string& overall_deadline_digest, const std::atomic<bool>* cancel,
    const std::vector<std::string>& browser_extra_arguments = {});

// The attempt status a browser search failure code stands for.
ProviderAttemptTerminalStatus brave_failure_status(std::string_view code);

}  // namespace vask::execution::web::provider
