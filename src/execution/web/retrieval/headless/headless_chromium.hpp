// One headless Chromium-family browser owned by one search: started with a private profile folder
// (created 0700 with a random name, never reused) and DevTools on a port the browser picks itself
// and writes into the profile, so no other local process can stand in for it. Dropping it kills
// the browser's whole process group, waits until none of it is left and removes the profile.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "execution/web/retrieval/headless/retrieval_failure.hpp"
#include "foundation/child_process.hpp"

namespace vask::execution::web::retrieval {

// One entry of the DevTools target list.
struct DebugPage {
  std::string type;
  std::string web_socket_debugger_url;  // empty when the entry has none
};

// The browser to use: VASK_HEADLESS_CHROMIUM_PATH when it names a regular file, else the usual
// application bundle paths, else brave-browser, brave, chromium, chromium-browser and
// google-chrome in each folder of PATH. None when nothing is found.
std::optional<std::filesystem::path> find_headless_browser();

class HeadlessChromium {
 public:
  // Starts `executable` headless with a private profile and `extra_arguments` before the start
  // page, then waits (20 ms apart, at most 10 s and never past `deadline`) until DevTools answers
  // with a target list. Errors: headless_browser_profile_unavailable,
  // headless_browser_launch_failed, headless_browser_stopped, headless_browser_startup_timeout;
  // whatever was started is cleaned up first.
  static std::expected<HeadlessChromium, RetrievalFailure> launch(
      const std::filesystem::path& executable, SearchDeadline deadline,
      const std::vector<std::string>& extra_arguments = {});

  HeadlessChromium(HeadlessChromium&& other) noexcept;
  HeadlessChromium& operator=(HeadlessChromium&&) = delete;
  ~HeadlessChromium();

  // The DevTools target list (GET /json/list, 250 ms limits). Errors: headless_cdp_unavailable,
  // headless_cdp_client_unavailable.
  std::expected<std::vector<DebugPage>, RetrievalFailure> debug_pages() const;

  // The WebSocket URL of the first "page" target that has one, asked for every 20 ms until
  // `deadline`. Error: headless_browser_page_unavailable.
  std::expected<std::string, RetrievalFailure> page_websocket_url(SearchDeadline deadline) const;

  // Kills the browser's process group, waits until none of it is left and removes the profile.
  // True when both are known to be gone. Idempotent.
  bool cleanup();

  const std::filesystem::path& profile_dir() const { return profile_dir_; }
  std::uint16_t debugging_port() const { return debugging_port_; }

 private:
  HeadlessChromium() = default;

  std::filesystem::path profile_dir_;
  std::optional<foundation::ChildProcess> child_;
  std::uint16_t debugging_port_ = 0;
};

}  // namespace vask::execution::web::retrieval
