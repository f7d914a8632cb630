#include "turns/runtime/hidden_window_release.hpp"

namespace vask::turns::runtime {

void run_hidden_window_release(bool main_window_hidden, MenuBarIdleState* menu_bar,
                               TurnRuntime* runtime, std::ostream& diagnostics) {
  if (main_window_hidden && menu_bar != nullptr && menu_bar->active_turns.load() == 0 &&
      runtime != nullptr) {
    if (!runtime->suspend_hidden_idle_models()) diagnostics << kIdleReleaseFailedLine;
  }
  if (menu_bar != nullptr) menu_bar->idle_release_pending.store(false);
}

}  // namespace vask::turns::runtime
