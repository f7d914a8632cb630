// What shows the in-app browser's page: a web view over the main window. The desktop host
// registers one as the application's managed state; where none is registered (the headless
// runtime) the browser cannot open.
#pragma once

#include <expected>
#include <string>

#include "visible_browser/visible_browser_failure.hpp"

namespace vask::visible_browser {

inline constexpr std::string_view kVisibleBrowserLoadUnconfirmed =
    "visible_browser_load_unconfirmed";
inline constexpr std::string_view kVisibleBrowserLoadUnconfirmedMessage =
    "the in-app Browser did not confirm a finished page load";
inline constexpr std::string_view kVisibleBrowserWindowUnavailable =
    "visible_browser_window_unavailable";
inline constexpr std::string_view kVisibleBrowserWindowUnavailableMessage =
    "the main application window is unavailable";

class VisibleBrowserPageHost {
 public:
  virtual ~VisibleBrowserPageHost() = default;

  // Opens the browser view over the main window, or replaces its page, with `canonical_url`, and
  // blocks until the page has finished loading. Requires: not called on the window's own thread.
  // Errors: kVisibleBrowserWindowUnavailable, kVisibleBrowserLoadUnconfirmed (or another
  // visible_browser_ code of the host).
  virtual std::expected<void, VisibleBrowserFailure> show_page(
      const std::string& canonical_url) = 0;

  // Removes the browser view, if one is shown. Cannot fail.
  virtual void close_page() = 0;
};

}  // namespace vask::visible_browser
