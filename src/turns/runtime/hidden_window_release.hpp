// What runs when the main window has been hidden with no turn active: the loaded content model
// gives its memory back, and the menu-bar integration may start the next such task.
#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::runtime {

// The menu-bar integration's bookkeeping: the number of active turns (kept by the session queue's
// observer) and whether a release task has been started and not yet finished.
struct MenuBarIdleState {
  std::atomic<std::uint64_t> active_turns{0};
  std::atomic<bool> idle_release_pending{false};
};

// The fixed line written to `diagnostics` when the release fails, whatever the reason.
inline constexpr std::string_view kIdleReleaseFailedLine =
    "VASK_MENU_BAR_IDLE_RELEASE_FAILED code=hidden_idle_release_failed\n";

// The release task's body, run on the blocking pool. When the main window is hidden, the menu-bar
// state is registered and counts no active turn, and the runtime is registered, the runtime's
// idle models are suspended; a failure writes kIdleReleaseFailedLine. The pending flag is
// cleared in every case (when the state is registered). Null pointers stand for state that is
// not registered.
void run_hidden_window_release(bool main_window_hidden, MenuBarIdleState* menu_bar,
                               TurnRuntime* runtime, std::ostream& diagnostics);

}  // namespace vask::turns::runtime
