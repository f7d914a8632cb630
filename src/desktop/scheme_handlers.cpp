#include "desktop/scheme_handlers.hpp"

#include <mutex>

namespace vask::desktop {

foundation::Status SchemeHandlers::add(std::string scheme, SchemeHandler handler) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  if (handlers_.contains(scheme)) {
    return foundation::fail("scheme_exists", "scheme `" + scheme + "` already has a handler");
  }
  handlers_.emplace(std::move(scheme), std::move(handler));
  return {};
}

SchemeResponse SchemeHandlers::serve(std::string_view scheme, const AppHandle& app,
                                     const SchemeRequest& request) const {
  SchemeHandler handler;
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    const auto found = handlers_.find(scheme);
    if (found == handlers_.end()) return SchemeResponse{.status = 404, .headers = {}, .body = {}};
    handler = found->second;
  }
  try {
    return handler(app, request);
  } catch (...) {
    return SchemeResponse{.status = 500, .headers = {}, .body = {}};
  }
}

}  // namespace vask::desktop
