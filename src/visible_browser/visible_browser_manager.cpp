#include "visible_browser/visible_browser_manager.hpp"

#include <limits>
#include <string>

namespace vask::visible_browser {

std::uint64_t next_generation(std::uint64_t generation) {
  return generation == std::numeric_limits<std::uint64_t>::max() ? 1 : generation + 1;
}

VisibleBrowserManager::VisibleBrowserManager()
    : state_(std::make_shared<foundation::GuardedMutex<VisibleBrowserState>>()) {}

std::expected<void, VisibleBrowserFailure> VisibleBrowserManager::close_for_air_gap(
    const desktop::AppHandle& /*app*/) const {
  // No web view is ever opened in this build, so there is none to close before the state.
  auto state = state_->lock();
  if (!state) {
    return std::unexpected(VisibleBrowserFailure{
        kVisibleBrowserStateUnavailable, std::string(kVisibleBrowserStateUnavailableMessage), true});
  }
  (*state)->current_generation = next_generation((*state)->current_generation);
  return {};
}

bool VisibleBrowserManager::generation_is_current(std::uint64_t generation) const {
  auto state = state_->lock();
  return state && (*state)->current_generation == generation;
}

}  // namespace vask::visible_browser
