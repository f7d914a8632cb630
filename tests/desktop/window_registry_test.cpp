#include "desktop/window_registry.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vask::desktop {
namespace {

using foundation::Json;

// Three windows that write what they receive into one log; "broken" throws after logging.
class WindowRegistryTest : public ::testing::Test {
 protected:
  WindowRegistryTest() {
    for (const char* label : {"broken", "launcher", "main"}) {
      EXPECT_TRUE(windows_.add(label, [this, label](std::string_view event, const Json& payload) {
        log_.push_back(std::string(label) + " " + std::string(event) + " " + payload.dump());
        if (std::string_view(label) == "broken") throw std::runtime_error("window gone");
      }));
    }
  }

  WindowRegistry windows_;
  std::vector<std::string> log_;
};

TEST_F(WindowRegistryTest, EventsReachTheirWindows) {
  struct Case {
    const char* target;  // nullptr: every window
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"main", {"main turn.updated {\"id\":1}"}},
      {"nowhere", {}},
      {nullptr,
       {"broken turn.updated {\"id\":1}", "launcher turn.updated {\"id\":1}",
        "main turn.updated {\"id\":1}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target ? c.target : "all");
    log_.clear();
    if (c.target) {
      windows_.emit(c.target, "turn.updated", Json{{"id", 1}});
    } else {
      windows_.emit_all("turn.updated", Json{{"id", 1}});
    }
    EXPECT_EQ(log_, c.expected);
  }
}

TEST_F(WindowRegistryTest, RemovedWindowGetsNothingAndLabelsAreUnique) {
  windows_.remove("main");
  windows_.emit("main", "turn.updated", Json::object());
  windows_.emit_all("queue.changed", Json::array());
  EXPECT_EQ(log_,
            (std::vector<std::string>{"broken queue.changed []", "launcher queue.changed []"}));

  const foundation::Status again = windows_.add("launcher", [](std::string_view, const Json&) {});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code, "window_exists");
}

}  // namespace
}  // namespace vask::desktop
