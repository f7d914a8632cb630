// What the window check uses to look into the web engine: run a script in the page and wait for
// its value, wait for a condition, pump the loop, report checks and save snapshots. Only on the
// loop's thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "foundation/json.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace vask::window_check {

inline constexpr auto kWaitLimit = std::chrono::seconds(30);

class Checker {
 public:
  explicit Checker(WebKitWebView* view) : view_(view) {}

  // Runs `body` as an async function in the page and waits for its value (as JSON), or the text
  // of what it threw.
  std::variant<foundation::Json, std::string> run(const std::string& body);

  // Waits until `expression` is true in the page.
  bool wait_for(const std::string& expression);

  // Waits, running the loop, until `condition` holds or the wait limit passes.
  bool wait_until(const std::function<bool()>& condition);

  void pause(std::chrono::milliseconds duration);

  // Prints "PASS name" or "FAIL name: detail".
  void expect(const std::string& name, bool passed, const std::string& detail = {});

  // Expects the page's value of `body` to equal `expected`.
  void expect_value(const std::string& name, const std::string& body,
                    const foundation::Json& expected);

  // Sends the key `keyval` (a GDK key value) with the modifiers `modifiers` to the web view as
  // the desktop would: a press and a release, so the page gets trusted events.
  void press_key(unsigned keyval, unsigned modifiers = 0);

  // Asks the desktop for its dark (or light) style, as a user's preference would; waits until the
  // page's colour-scheme query follows. True when it did.
  bool prefer_dark(bool dark);

  // Saves a PNG of the window's visible part; true when saved.
  bool save_snapshot(const std::filesystem::path& file);

  bool failed() const { return failed_; }

 private:
  WebKitWebView* view_;
  bool failed_ = false;
};

}  // namespace vask::window_check
