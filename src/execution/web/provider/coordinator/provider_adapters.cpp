#include "execution/web/provider/coordinator/provider_adapters.hpp"

#include "execution/web/duckduckgo/duckduckgo_attempt.hpp"
#include "execution/web/provider/coordinator/brave_attempt.hpp"

namespace vask::execution::web::provider {

ProviderAdapters provider_adapters(const PublicSearchSettings& settings) {
  ProviderAdapters adapters;
  adapters.duckduckgo = [engine = settings.duckduckgo](
                            const ProviderSingleQueryPlan& plan, std::uint8_t order,
                            std::chrono::nanoseconds budget, const std::string& deadline_digest,
                            const std::atomic<bool>* cancel) {
    return duckduckgo::execute_duckduckgo_attempt(plan, order, budget, deadline_digest, cancel,
                                                  engine);
  };
  adapters.brave = [arguments = settings.browser_extra_arguments](
                       const ProviderSingleQueryPlan& plan, std::uint8_t order,
                       std::chrono::nanoseconds budget, const std::string& deadline_digest,
                       const std::atomic<bool>* cancel) {
    return execute_brave_attempt(plan, order, budget, deadline_digest, cancel, arguments);
  };
  return adapters;
}

}  // namespace vask::execution::web::provider
