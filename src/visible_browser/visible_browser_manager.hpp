// The in-app browser's manager: the one lock-guarded browser state of the process and its
// navigation generation, which moves on whenever a browser is closed, so that page references
// taken before go stale. One manager exists per process, registered as managed state by the
// setup hook. This build opens no web view, so no browser session is ever active.
//
// Thread safety: copies share one state; every operation may be called from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "desktop/app_handle.hpp"
#include "foundation/guarded_mutex.hpp"
#include "visible_browser/visible_browser_failure.hpp"

namespace vask::visible_browser {

// The generation after `generation`: one more, except that after the largest value comes 1, so
// an issued generation is never 0.
std::uint64_t next_generation(std::uint64_t generation);

class VisibleBrowserManager {
 public:
  // An empty manager: no session, generation 0.
  VisibleBrowserManager();

  // Closes the browser for air-gap mode: forgets the session, if any, and issues a new
  // generation. With no browser open it only does that and succeeds.
  // Errors: kVisibleBrowserStateUnavailable ("visible Browser state lock is unavailable").
  std::expected<void, VisibleBrowserFailure> close_for_air_gap(const desktop::AppHandle& app) const;

  // Whether `generation` is the last one issued; false while the state lock is unusable.
  bool generation_is_current(std::uint64_t generation) const;

 private:
  struct VisibleBrowserState {
    std::uint64_t current_generation = 0;
  };

  std::shared_ptr<foundation::GuardedMutex<VisibleBrowserState>> state_;
};

}  // namespace vask::visible_browser
