#include "turns/runtime/hidden_window_release.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;

// A runtime whose turn lock is broken, so that any release attempt fails and shows in the output.
std::shared_ptr<TurnRuntime> runtime_that_cannot_release(RuntimeRoot& root) {
  auto runtime = root.make(root.options());
  try {
    auto held = runtime->turn_lock().acquire();
    throw std::runtime_error("fault under the turn lock");
  } catch (const std::runtime_error&) {
  }
  return runtime;
}

TEST(HiddenWindowRelease, ReleasesOnlyWhileHiddenAndIdleAndAlwaysClearsThePendingFlag) {
  RuntimeRoot root;
  auto runtime = runtime_that_cannot_release(root);
  struct Case {
    const char* name;
    bool hidden;
    std::uint64_t active_turns;
    bool runtime_registered;
    bool attempted;
  };
  for (const Case& c : {Case{"hidden and idle", true, 0, true, true},
                        Case{"visible", false, 0, true, false},
                        Case{"a turn is active", true, 1, true, false},
                        Case{"no runtime", true, 0, false, false}}) {
    MenuBarIdleState menu_bar;
    menu_bar.active_turns = c.active_turns;
    menu_bar.idle_release_pending = true;
    std::ostringstream diagnostics;

    run_hidden_window_release(c.hidden, &menu_bar, c.runtime_registered ? runtime.get() : nullptr,
                              diagnostics);

    EXPECT_EQ(diagnostics.str(), c.attempted ? std::string(kIdleReleaseFailedLine) : "")
        << c.name;
    EXPECT_FALSE(menu_bar.idle_release_pending) << c.name;
  }
}

TEST(HiddenWindowRelease, WithoutMenuBarStateNothingIsReleased) {
  RuntimeRoot root;
  auto runtime = runtime_that_cannot_release(root);
  std::ostringstream diagnostics;
  run_hidden_window_release(true, nullptr, runtime.get(), diagnostics);
  EXPECT_EQ(diagnostics.str(), "");
}

TEST(HiddenWindowRelease, AnIdleRuntimeWithNothingLoadedWritesNothing) {
  RuntimeRoot root;
  auto runtime = root.make(root.options());
  MenuBarIdleState menu_bar;
  menu_bar.idle_release_pending = true;
  std::ostringstream diagnostics;
  run_hidden_window_release(true, &menu_bar, runtime.get(), diagnostics);
  EXPECT_EQ(diagnostics.str(), "");
  EXPECT_FALSE(menu_bar.idle_release_pending);
}

}  // namespace
}  // namespace vask::turns::runtime
