// The failure of every visible-browser operation: a stable code, one English sentence, and whether
// the browser may already have changed before the failure.
#pragma once

#include <string>
#include <string_view>

namespace vask::visible_browser {

inline constexpr std::string_view kVisibleBrowserCloseFailed = "visible_browser_close_failed";
inline constexpr std::string_view kVisibleBrowserStateUnavailable =
    "visible_browser_state_unavailable";
inline constexpr std::string_view kVisibleBrowserStateUnavailableMessage =
    "visible Browser state lock is unavailable";

struct VisibleBrowserFailure {
  std::string_view code;  // a static snake_case text
  std::string message;
  // True when a web view may have been created, closed or left open before the failure.
  bool outcome_unknown = false;

  friend bool operator==(const VisibleBrowserFailure&, const VisibleBrowserFailure&) = default;
};

}  // namespace vask::visible_browser
