// vask-invoke: drives the headless application core from a test, one command per line, through the
// same setup hook, bootstrap, dispatcher, permission sets and managed state the windows use.
//
//   VASK_ZELK2_ISOLATED_DATA_ROOT=<folder> vask-invoke [--probe-commands] [--pick-file PATH]...
//                                                      [--model-manifest PATH]
//
// It refuses to run without an isolated data root. It claims the single instance like the
// application: a second driver (or application) on the same root hands over its activation, says
// so on standard error and exits 0 without reading anything. Otherwise it waits until the bootstrap
// has settled the runtime status, then reads standard input until its end, one JSON object a line
// (blank lines are skipped):
//   {"window": "main", "command": "<name>", "args": {...}}   ("window" defaults to "main",
//                                                             "args" to {})
// and answers each line, in order and before reading the next, with one line on standard output:
//   {"ok": <result>}        the command's result, as the window receives it
//   {"error": <value>}      its error value, as the window receives it (refusals are JSON strings);
//                           also for a line that is not such an object ("invalid request line: …")
//   {"await": "<event name>"}   waits (up to 60 s) until an event of that name has been written
//                               since the start, then answers {"ok": null} ({"error": "timed
//                               out waiting for <name>"} otherwise); for work that ends later
// A line {"scheme": "<scheme>", "url": "<url>"} is a GET of the application's own URL scheme, as a
// web view would make it, answered with {"status": n, "headers": [[name, value], ...],
// "bodyBytes": n}.
// Events sent to a window named by the requests ("main" from the start) are written as they come:
//   {"event": "<name>", "window": "<label>", "payload": <value>}
// At the end of input it shuts the application down as the application does, and exits 0.
//
// --probe-commands adds two commands for tests of the dispatcher itself, granted to "main":
//   probe_unmanaged_state  takes a managed state that is never registered (label "probe");
//   probe_echo             takes the argument "request" {"text": string}, sends the event
//                          "probe:echoed" with it to the calling window and answers it.
//
// --pick-file PATH answers the next native panel (folder, file or files) with the local PATH;
// given several times, the panels are answered in that order. Without it the panels are those of
// a run without windows, which refuse.
//
// --model-manifest PATH makes model supply follow the manifest in the file PATH instead of the
// compiled-in one, and lets its downloads use plain HTTP to a loopback host.
//
// --search-settings PATH makes the web searches reach their providers as the JSON file PATH says:
//   {"routes": [{"host", "loopbackPort", "caCertificatePem"}], "addresses": {"<host>": "<ip>"},
//    "browserArguments": [...]}
// routes send the primary provider's hosts to loopback servers, addresses answer the destination
// guard's lookups (a host not listed fails to resolve), and the fallback's browser gets the
// extra arguments.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "desktop/application.hpp"
#include "desktop/command.hpp"
#include "desktop/native_dialogs.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/private_files.hpp"
#include "foundation/record.hpp"
#include "execution/web/provider/coordinator/provider_adapters.hpp"
#include "network_destination/ip_address.hpp"
#include "launch/activity_logger.hpp"
#include "launch/options.hpp"
#include "launch/text_log.hpp"
#include "lib/application_commands.hpp"
#include "lib/setup_hook.hpp"
#include "model_supply/model_supply.hpp"
#include "platform/paths.hpp"

namespace vask::invoke {
namespace {

using foundation::Json;

struct InvokeRequest {
  std::string window = lib::kMainWindow;
  std::string command;
  Json args = Json::object();

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = InvokeRequest;
    return closed_record("InvokeRequest",
                         defaulted(&T::window, "window"),
                         required(&T::command, "command"),
                         defaulted(&T::args, "args"));
  }
};

struct SchemeGet {
  std::string scheme;
  std::string url;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record("SchemeGet", required(&SchemeGet::scheme, "scheme"),
                         required(&SchemeGet::url, "url"));
  }
};

struct ProbeRequest {
  std::string text;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record("ProbeRequest", required(&ProbeRequest::text, "text"));
  }
};

// A state type nothing registers.
struct ProbeState {};

// Writes whole lines to standard output from any thread, remembering the events written.
class LineWriter {
 public:
  void write(const Json& value) {
    const std::string line = foundation::write_compact_json(value) + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (value.contains("event")) {
      events_.insert(value.at("event").get<std::string>());
      written_.notify_all();
    }
  }

  bool await_event(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_);
    return written_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return events_.contains(name); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable written_;
  std::set<std::string> events_;
};

// Model supply of the data root following the manifest in `file`, with loopback HTTP admitted.
foundation::Result<model_supply::ModelSupplySettings> model_supply_with_manifest(
    const std::filesystem::path& data_root, const std::filesystem::path& file) {
  auto text = foundation::read_file_bounded(file, 1 << 20);
  if (!text) return std::unexpected(text.error());
  auto manifest = model_supply::read_model_manifest(*text);
  if (!manifest) return foundation::fail("model_manifest_invalid", manifest.error().message);
  auto settings = model_supply::built_in_model_supply_settings(data_root);
  if (!settings) return settings;
  settings->manifest = std::move(*manifest);
  settings->download.allow_loopback_http = true;
  return settings;
}

int fail(std::string_view code, std::string_view detail, int exit_status) {
  std::fprintf(stderr, "%s\n", launch::format_launch_failure(code, detail).c_str());
  return exit_status;
}

foundation::Status add_probe_commands(desktop::Application& application) {
  auto unmanaged = desktop::command("probe_unmanaged_state", desktop::Execution::synchronous)
                       .with(desktop::managed<ProbeState>("probe"))
                       .runs([](const desktop::Invocation&, ProbeState&) -> desktop::Answer {
                         return Json::object();
                       });
  auto echo = desktop::command("probe_echo", desktop::Execution::asynchronous)
                  .with(desktop::argument("request",
                                          [](const Json& value) {
                                            return foundation::read_json_value<ProbeRequest>(value);
                                          }))
                  .runs([](const desktop::Invocation& call, ProbeRequest request) -> desktop::Answer {
                    call.app.emit(call.window, "probe:echoed", Json{{"text", request.text}});
                    return Json{{"text", request.text}};
                  });
  for (auto* definition : {&unmanaged, &echo}) {
    if (auto added = application.commands().add(std::move(*definition)); !added) return added;
  }
  if (auto defined = application.permissions().define("allow-probe-commands",
                                                      {"probe_unmanaged_state", "probe_echo"});
      !defined) {
    return defined;
  }
  return application.permissions().grant(lib::kMainWindow, "allow-probe-commands");
}

desktop::EventSink window_sink(LineWriter& writer, std::string window) {
  return [&writer, window = std::move(window)](std::string_view event, const Json& payload) {
    writer.write(Json{{"event", event}, {"window", window}, {"payload", payload}});
  };
}

foundation::Result<std::variant<InvokeRequest, SchemeGet>> read_request(std::string_view line) {
  auto json = foundation::read_json(line);
  if (!json) return std::unexpected(json.error());
  if (!json->is_object()) return foundation::fail("invalid_request", "a request must be an object");
  if (json->contains("scheme")) {
    auto get = foundation::read_json_value<SchemeGet>(*json);
    if (!get) return std::unexpected(get.error());
    return *get;
  }
  auto request = foundation::read_json_value<InvokeRequest>(*json);
  if (!request) return std::unexpected(request.error());
  return *request;
}

Json serve_scheme_get(const desktop::Application& application, const SchemeGet& get) {
  const desktop::SchemeResponse response =
      application.serve_scheme(get.scheme, {"GET", get.url, {}});
  Json headers = Json::array();
  for (const auto& [name, value] : response.headers) headers.push_back(Json::array({name, value}));
  return Json{{"status", response.status},
              {"headers", std::move(headers)},
              {"bodyBytes", response.body.size()}};
}

// The event name of an {"await": name} line, or nothing for any other line.
std::optional<std::string> awaited_event(std::string_view line) {
  auto json = foundation::read_json(line);
  if (!json || !json->is_object() || json->size() != 1 || !json->contains("await") ||
      !json->at("await").is_string()) {
    return std::nullopt;
  }
  return json->at("await").get<std::string>();
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

void answer_requests(desktop::Application& application, LineWriter& writer) {
  std::set<std::string, std::less<>> windows = {lib::kMainWindow};
  std::string line;
  while (std::getline(std::cin, line)) {
    if (is_blank(line)) continue;
    if (auto awaited = awaited_event(line)) {
      writer.write(writer.await_event(*awaited)
                       ? Json{{"ok", nullptr}}
                       : Json{{"error", "timed out waiting for " + *awaited}});
      continue;
    }
    auto read = read_request(line);
    if (!read) {
      writer.write(Json{{"error", "invalid request line: " + read.error().message}});
      continue;
    }
    if (const auto* get = std::get_if<SchemeGet>(&*read)) {
      writer.write(serve_scheme_get(application, *get));
      continue;
    }
    auto* request = &std::get<InvokeRequest>(*read);
    if (windows.insert(request->window).second) {
      static_cast<void>(
          application.windows().add(request->window, window_sink(writer, request->window)));
    }
    desktop::Answer answer = application.invoke(std::move(request->window),
                                                std::move(request->command),
                                                std::move(request->args));
    writer.write(answer ? Json{{"ok", std::move(*answer)}}
                        : Json{{"error", std::move(answer.error())}});
  }
}

struct SearchRoute {
  std::string host;
  std::uint16_t loopback_port = 0;
  std::string ca_certificate_pem;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SearchRoute;
    return closed_record("SearchRoute", required(&T::host, "host"),
                         required(&T::loopback_port, "loopbackPort"),
                         required(&T::ca_certificate_pem, "caCertificatePem"));
  }
};

struct SearchSettingsFile {
  std::vector<SearchRoute> routes;
  std::map<std::string, std::string> addresses;
  std::vector<std::string> browser_arguments;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SearchSettingsFile;
    return closed_record("SearchSettingsFile", defaulted(&T::routes, "routes"),
                         defaulted(&T::addresses, "addresses"),
                         defaulted(&T::browser_arguments, "browserArguments"));
  }
};

foundation::Result<execution::web::provider::PublicSearchSettings> read_search_settings(
    const std::filesystem::path& path) {
  auto text = foundation::read_file_bounded(path, 1 << 20);
  if (!text) return std::unexpected(text.error());
  auto json = foundation::read_json(*text);
  if (!json) return std::unexpected(json.error());
  auto file = foundation::read_json_value<SearchSettingsFile>(*json);
  if (!file) return std::unexpected(file.error());
  execution::web::provider::PublicSearchSettings settings;
  for (const SearchRoute& route : file->routes) {
    settings.duckduckgo.routes.push_back({route.host, route.loopback_port, route.ca_certificate_pem});
  }
  settings.duckduckgo.resolver = [addresses = file->addresses](const std::string& host)
      -> foundation::Result<std::vector<network_destination::IpAddress>> {
    const auto found = addresses.find(host);
    if (found == addresses.end()) return foundation::fail("lookup_failed", "host not listed");
    auto address = network_destination::IpAddress::parse(found->second);
    if (!address) return foundation::fail("lookup_failed", "the listed address is invalid");
    return std::vector<network_destination::IpAddress>{*address};
  };
  settings.browser_extra_arguments = file->browser_arguments;
  return settings;
}

int run(std::span<char*> arguments) {
  bool probe_commands = false;
  std::shared_ptr<desktop::ScriptedDialogs> dialogs;
  std::optional<std::filesystem::path> manifest_file;
  std::optional<std::filesystem::path> search_settings_file;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "--probe-commands") {
      probe_commands = true;
    } else if (argument == "--model-manifest" && index + 1 < arguments.size()) {
      manifest_file = arguments[++index];
    } else if (argument == "--search-settings" && index + 1 < arguments.size()) {
      search_settings_file = arguments[++index];
    } else if (argument == "--pick-file" && index + 1 < arguments.size()) {
      if (!dialogs) dialogs = std::make_shared<desktop::ScriptedDialogs>();
      dialogs->push_path(arguments[++index]);
    } else {
      return fail(launch::kLaunchOptionsInvalid,
                  "the options are --probe-commands, --pick-file PATH, --model-manifest PATH and "
                  "--search-settings PATH",
                  2);
    }
  }
  const platform::Environment environment = platform::Environment::from_process();
  const std::optional<std::string> root = environment.get(platform::kIsolatedDataRootVariable);
  if (!root || root->empty()) {
    return fail("isolated_data_root_required",
                "vask-invoke runs only on a data root named by VASK_ZELK2_ISOLATED_DATA_ROOT", 2);
  }
  auto paths = platform::resolve_app_paths(environment);
  if (!paths) return fail(paths.error().code, paths.error().message, 1);

  // The text log must be open before anything logs: spdlog's fallback writes to standard output.
  const std::optional<std::string> spdlog_level = environment.get("SPDLOG_LEVEL");
  const auto text_level = launch::choose_text_log_level(
      {}, spdlog_level ? std::optional<std::string_view>(*spdlog_level) : std::nullopt);
  if (auto opened = launch::init_text_log(paths->log_dir, text_level); !opened) {
    return fail(opened.error().code, opened.error().message, 1);
  }

  LineWriter writer;
  lib::SetupSettings settings;
  settings.paths = *paths;
  settings.dialogs = dialogs;
  if (manifest_file) {
    auto supply = model_supply_with_manifest(paths->data_root, *manifest_file);
    if (!supply) return fail(supply.error().code, supply.error().message, 2);
    settings.model_supply = std::move(*supply);
  }
  if (search_settings_file) {
    auto search = read_search_settings(*search_settings_file);
    if (!search) return fail(search.error().code, search.error().message, 2);
    settings.search_settings = std::move(*search);
  }
  launch::ActivityLogSettings log;
  log.data_root = paths->data_root;
  settings.activity_logger = launch::ActivityLogger::create(std::move(log));
  settings.windows.emplace_back(lib::kMainWindow, window_sink(writer, lib::kMainWindow));
  auto setup = lib::run_setup_hook(std::move(settings));
  if (!setup) return fail(setup.error().code, setup.error().message, 1);
  if (std::holds_alternative<single_instance::HandedOver>(*setup)) {
    std::fprintf(stderr, "vask-invoke: another instance runs on this data root; "
                         "activation handed over\n");
    return 0;
  }
  auto& running = *std::get<std::unique_ptr<lib::RunningApplication>>(*setup);
  if (probe_commands) {
    if (auto added = add_probe_commands(running.application()); !added) {
      return fail(added.error().code, added.error().message, 1);
    }
  }
  running.wait_for_bootstrap();
  answer_requests(running.application(), writer);
  running.shutdown();
  return 0;
}

}  // namespace
}  // namespace vask::invoke

int main(int argc, char** argv) {
  return vask::invoke::run(std::span<char*>(argv + 1, static_cast<std::size_t>(argc - 1)));
}
