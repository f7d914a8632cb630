#include "execution/web/retrieval/headless/headless_chromium.hpp"

#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "http/http_client.hpp"

namespace vask::execution::web::retrieval {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartupLimit = 10s;
constexpr auto kRetryPause = 20ms;
constexpr auto kTargetListLimit = 250ms;
constexpr auto kGroupExitLimit = 5s;
constexpr std::size_t kMaxTargetListBytes = 1024 * 1024;

constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/140.0.0.0 Safari/537.36";

struct DebugPageRecord {
  std::string type;
  std::string web_socket_debugger_url;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DebugPageRecord;
    return open_record("DebugPage", required(&T::type, "type"),
                       defaulted(&T::web_socket_debugger_url, "webSocketDebuggerUrl"));
  }
};

bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// Collects a bounded body and the status.
class BodyCollector final : public http::ResponseHandler {
 public:
  bool on_head(const http::ResponseHead& head) override {
    status = head.status;
    return true;
  }
  bool on_body(std::string_view bytes) override {
    if (body.size() + bytes.size() > kMaxTargetListBytes) return false;
    body.append(bytes);
    return true;
  }
  std::uint16_t status = 0;
  std::string body;
};

// The port the browser wrote on the first line of DevToolsActivePort in its profile.
std::optional<std::uint16_t> active_port(const std::filesystem::path& profile) {
  std::ifstream file(profile / "DevToolsActivePort");
  std::string line;
  if (!file || !std::getline(file, line)) return std::nullopt;
  unsigned port = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), port);
  if (error != std::errc{} || end != line.data() + line.size() || port == 0 || port > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

std::filesystem::path temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? std::filesystem::path(folder)
                                              : std::filesystem::path("/tmp");
}

}  // namespace

std::optional<std::filesystem::path> find_headless_browser() {
  if (const char* chosen = std::getenv("VASK_HEADLESS_CHROMIUM_PATH")) {
    if (names_regular_file(chosen)) return std::filesystem::path(chosen);
  }
  static constexpr std::string_view kBundles[] = {
      "Brave Browser.app/Contents/MacOS/Brave Browser", "Chromium.app/Contents/MacOS/Chromium",
      "Google Chrome.app/Contents/MacOS/Google Chrome"};
  for (std::string_view bundle : kBundles) {
    const std::filesystem::path path = std::filesystem::path("/Applications") / bundle;
    if (names_regular_file(path)) return path;
  }
  if (const char* home = std::getenv("HOME")) {
    for (std::string_view bundle : kBundles) {
      const std::filesystem::path path = std::filesystem::path(home) / "Applications" / bundle;
      if (names_regular_file(path)) return path;
    }
  }
  if (const char* search_path = std::getenv("PATH")) {
    std::string_view rest = search_path;
    while (true) {
      const std::size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      for (std::string_view name :
           {"brave-browser", "brave", "chromium", "chromium-browser", "google-chrome"}) {
        if (folder.empty()) break;
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        if (names_regular_file(path)) return path;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return std::nullopt;
}

std::expected<HeadlessChromium, RetrievalFailure> HeadlessChromium::launch(
    const std::filesystem::path& executable, SearchDeadline deadline,
    const std::vector<std::string>& extra_arguments) {
  const auto started = std::chrono::steady_clock::now();
  HeadlessChromium browser;
  std::string profile_template = (temporary_folder() / "vask-headless-search-XXXXXX").string();
  if (::mkdtemp(profile_template.data()) == nullptr) {
    return std::unexpected(RetrievalFailure::make(
        "headless_browser_profile_unavailable",
        std::string("the temporary browser profile could not be created: ") +
            std::strerror(errno)));
  }
  browser.profile_dir_ = profile_template;

  foundation::ChildProcessCommand command;
  command.program = executable.string();
  command.null_device_streams = true;
  command.arguments = {"--headless",
                       "--disable-gpu",
                       "--no-first-run",
                       "--no-default-browser-check",
                       "--disable-extensions",
                       "--disable-background-networking",
                       "--disable-component-update",
                       "--disable-sync",
                       "--disable-background-mode",
                       "--disable-default-apps",
                       "--metrics-recording-only",
                       "--user-agent=" + std::string(kUserAgent),
                       "--remote-debugging-port=0",
                       "--user-data-dir=" + browser.profile_dir_.string()};
  command.arguments.insert(command.arguments.end(), extra_arguments.begin(),
                           extra_arguments.end());
  command.arguments.emplace_back("about:blank");
  foundation::Result<foundation::ChildProcess> child = foundation::ChildProcess::start(command);
  if (!child) {
    return std::unexpected(RetrievalFailure::make(
        "headless_browser_launch_failed",
        "the headless browser could not be launched: " + child.error().message));
  }
  browser.child_.emplace(std::move(*child));

  const SearchDeadline startup_deadline = std::min(started + kStartupLimit, deadline);
  while (std::chrono::steady_clock::now() < startup_deadline) {
    if (browser.child_->wait(0ms).has_value()) {
      return std::unexpected(RetrievalFailure::make(
          "headless_browser_stopped", "the headless browser stopped before exposing DevTools"));
    }
    if (const std::optional<std::uint16_t> port = active_port(browser.profile_dir_)) {
      browser.debugging_port_ = *port;
      if (browser.debug_pages()) return browser;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  return std::unexpected(RetrievalFailure::make(
      "headless_browser_startup_timeout",
      "the headless browser did not expose DevTools before the startup deadline"));
}

HeadlessChromium::HeadlessChromium(HeadlessChromium&& other) noexcept
    : profile_dir_(std::exchange(other.profile_dir_, {})),
      child_(std::exchange(other.child_, std::nullopt)),
      debugging_port_(other.debugging_port_) {}

HeadlessChromium::~HeadlessChromium() { cleanup(); }

std::expected<std::vector<DebugPage>, RetrievalFailure> HeadlessChromium::debug_pages() const {
  http::ClientSettings settings;
  settings.connect_timeout = kTargetListLimit;
  settings.total_timeout = kTargetListLimit;
  foundation::Result<http::Client> client = http::Client::create(settings);
  if (!client) {
    return std::unexpected(RetrievalFailure::make(
        "headless_cdp_client_unavailable",
        "the DevTools client could not be built: " + client.error().message));
  }
  const auto unavailable = [](std::string why) {
    return std::unexpected(RetrievalFailure::make(
        "headless_cdp_unavailable", "the DevTools page catalog is unavailable: " + why));
  };
  BodyCollector collector;
  http::Request request;
  request.url = "http://127.0.0.1:" + std::to_string(debugging_port_) + "/json/list";
  if (!client->perform(request, collector)) return unavailable("the request failed");
  if (collector.status >= 400) {
    return unavailable("HTTP status " + std::to_string(collector.status));
  }
  foundation::Result<foundation::Json> json = foundation::read_json(collector.body);
  if (!json) return unavailable(json.error().message);
  auto records = foundation::read_json_value<std::vector<DebugPageRecord>>(*json);
  if (!records) return unavailable(records.error().message);
  std::vector<DebugPage> pages;
  for (DebugPageRecord& record : *records) {
    pages.push_back({std::move(record.type), std::move(record.web_socket_debugger_url)});
  }
  return pages;
}

std::expected<std::string, RetrievalFailure> HeadlessChromium::page_websocket_url(
    SearchDeadline deadline) const {
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto pages = debug_pages()) {
      for (const DebugPage& page : *pages) {
        if (page.type == "page" && !page.web_socket_debugger_url.empty()) {
          return page.web_socket_debugger_url;
        }
      }
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  return std::unexpected(RetrievalFailure::make("headless_browser_page_unavailable",
                                                "the headless browser exposed no DevTools page"));
}

bool HeadlessChromium::cleanup() {
  bool process_gone = true;
  if (child_) {
    process_gone = child_->kill_group_and_wait(kGroupExitLimit);
    // Once the group is empty its id may be reused: never signal it again.
    if (process_gone) child_.reset();
  }
  bool profile_gone = true;
  if (!profile_dir_.empty()) {
    std::error_code error;
    if (std::filesystem::exists(profile_dir_, error)) {
      std::filesystem::remove_all(profile_dir_, error);
      profile_gone = !error && !std::filesystem::exists(profile_dir_, error) && !error;
    }
  }
  return process_gone && profile_gone;
}

}  // namespace vask::execution::web::retrieval
