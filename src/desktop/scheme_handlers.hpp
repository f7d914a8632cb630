// Handlers for the application's own URL schemes (for example "vask-preview"): the web view hands
// each request of such a scheme to its handler, which answers synchronously with the status,
// headers and body bytes that go back to the web view unchanged.
#pragma once

#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/app_handle.hpp"
#include "foundation/error.hpp"

namespace vask::desktop {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;  // in order, repeats kept

struct SchemeRequest {
  std::string method;  // "GET"
  std::string url;     // the full URL, scheme included
  HttpHeaders headers;
};

struct SchemeResponse {
  int status = 200;
  HttpHeaders headers;
  std::string body;  // bytes
};

// Runs on the thread that serves the request; may run on several threads at once.
using SchemeHandler =
    std::function<SchemeResponse(const AppHandle& app, const SchemeRequest& request)>;

class SchemeHandlers {
 public:
  SchemeHandlers() = default;
  SchemeHandlers(const SchemeHandlers&) = delete;
  SchemeHandlers& operator=(const SchemeHandlers&) = delete;

  // Registers `handler` for `scheme`. Requires: `handler` is callable.
  // Errors: "scheme_exists" when the scheme has a handler already (the first one stays).
  foundation::Status add(std::string scheme, SchemeHandler handler);

  // The handler's response for `request`, unchanged. An unknown scheme gives 404 and a handler
  // that throws gives 500, both with no headers and an empty body.
  SchemeResponse serve(std::string_view scheme, const AppHandle& app,
                       const SchemeRequest& request) const;

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, SchemeHandler, std::less<>> handlers_;
};

}  // namespace vask::desktop
