#include "execution/web/runtime/web_capabilities.hpp"

#include <utility>

#include "execution/web/runtime/research_capability.hpp"
#include "execution/web/runtime/research_runtime.hpp"
#include "execution/web/runtime/retrieval_capability.hpp"
#include "execution/web/runtime/retrieval_runtime.hpp"
#include "execution/web/runtime/visible_browser_capability.hpp"

namespace vask::execution::web::runtime {

direct::DirectStatus register_web_capabilities(
    direct::DirectExecution& registry,
    std::shared_ptr<const visible_browser::VisibleBrowserManager> browser,
    std::optional<desktop::WeakAppHandle> app, const provider::PublicSearchSettings& settings) {
  const provider::ProviderAdapters adapters = provider::provider_adapters(settings);
  const auto clock = std::make_shared<const foundation::SystemClock>();
  if (auto registered = registry.register_capability(
          public_retrieval_descriptor(), std::make_shared<PublicRetrievalExecutor>(adapters),
          std::make_shared<PublicRetrievalVerifier>());
      !registered) {
    return registered;
  }
  if (auto registered = registry.register_capability(
          public_research_descriptor(), std::make_shared<PublicResearchExecutor>(adapters, clock),
          std::make_shared<PublicResearchVerifier>(clock));
      !registered) {
    return registered;
  }
  return registry.register_capability(
      visible_browser_descriptor(),
      std::make_shared<VisibleBrowserExecutor>(std::move(app), std::move(browser)),
      std::make_shared<VisibleBrowserVerifier>());
}

}  // namespace vask::execution::web::runtime
