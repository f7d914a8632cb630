// Enters the three web capabilities into a registry, in this order: public retrieval, public
// research, in-app browser navigation.
#pragma once

#include <memory>
#include <optional>

#include "desktop/app_handle.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/web/provider/coordinator/provider_adapters.hpp"
#include "visible_browser/visible_browser_manager.hpp"

namespace vask::execution::web::runtime {

// The searches reach the providers through `settings`; the navigation executor keeps `app` and
// the shared `browser`. Errors: the first registration's DirectExecutionError; capabilities
// registered before it stay.
direct::DirectStatus register_web_capabilities(
    direct::DirectExecution& registry,
    std::shared_ptr<const visible_browser::VisibleBrowserManager> browser,
    std::optional<desktop::WeakAppHandle> app, const provider::PublicSearchSettings& settings);

}  // namespace vask::execution::web::runtime
