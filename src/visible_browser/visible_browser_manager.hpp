// The in-app browser's manager: the one lock-guarded browser state of the process and its
// navigation generation, which moves on whenever a page is opened or the browser is closed, so
// that page references taken before go stale. One manager exists per process, registered as
// managed state by the setup hook; the page itself is shown by the application's
// VisibleBrowserPageHost.
//
// Thread safety: copies share one state; every operation may be called from any thread. open
// blocks its thread until the page has loaded, without holding the state lock meanwhile.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "desktop/app_handle.hpp"
#include "foundation/guarded_mutex.hpp"
#include "network_destination/host_resolution.hpp"
#include "visible_browser/visible_browser_failure.hpp"
#include "visible_browser/visible_browser_session.hpp"

namespace vask::visible_browser {

inline constexpr std::string_view kVisibleBrowserTurnInvalid = "visible_browser_turn_invalid";
inline constexpr std::string_view kVisibleBrowserTurnInvalidMessage =
    "visible Browser requires an exact origin turn binding";
inline constexpr std::string_view kVisibleBrowserOpenFailed = "visible_browser_open_failed";
inline constexpr std::string_view kVisibleBrowserOpenFailedMessage =
    "the main application window is unavailable";
inline constexpr std::string_view kVisibleBrowserGenerationChanged =
    "visible_browser_generation_changed";
inline constexpr std::string_view kVisibleBrowserGenerationChangedMessage =
    "visible Browser route was replaced before it finished opening";

// The generation after `generation`: one more, except that after the largest value comes 1, so
// an issued generation is never 0.
std::uint64_t next_generation(std::uint64_t generation);

class VisibleBrowserManager {
 public:
  // An empty manager: no session, generation 0. `resolver` answers the destination guard's
  // lookups in tests; empty means the system's resolver.
  explicit VisibleBrowserManager(network_destination::HostResolver resolver = {});

  // Opens `url` in the in-app browser, bound to `origin_turn_id`, and returns the open page.
  // Holds an egress permit while it runs. Admits the URL only as a public HTTPS destination
  // (resolved, then resolved again and compared), takes the next generation, shows the page and
  // succeeds only if no later open took a newer generation meanwhile.
  // Errors: "air_gap_mode_active"; kVisibleBrowserTurnInvalid for a turn id blank after
  // trimming, over 256 bytes or holding a control character; the guard's own code and message;
  // kVisibleBrowserOpenFailed without a page host; the page host's failure;
  // kVisibleBrowserGenerationChanged (outcome unknown; the view is closed);
  // kVisibleBrowserStateUnavailable (outcome unknown).
  std::expected<VisibleBrowserSession, VisibleBrowserFailure> open(
      const desktop::AppHandle& app, std::string_view url, std::string_view origin_turn_id) const;

  // Closes the browser for air-gap mode: removes the page, if any, forgets the session and
  // issues a new generation. With no browser open it only does that and succeeds.
  // Errors: kVisibleBrowserStateUnavailable ("visible Browser state lock is unavailable").
  std::expected<void, VisibleBrowserFailure> close_for_air_gap(const desktop::AppHandle& app) const;

  // Whether `generation` is the last one issued; false while the state lock is unusable.
  bool generation_is_current(std::uint64_t generation) const;

  // The page open now, if any.
  std::optional<VisibleBrowserSession> current_session() const;

 private:
  struct VisibleBrowserState {
    std::uint64_t current_generation = 0;
    std::optional<VisibleBrowserSession> session;
  };

  std::shared_ptr<foundation::GuardedMutex<VisibleBrowserState>> state_;
  network_destination::HostResolver resolver_;
};

}  // namespace vask::visible_browser
