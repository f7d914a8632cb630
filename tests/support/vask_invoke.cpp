// vask-invoke: drives the headless application core from a test, one command per line, through the
// same setup hook, bootstrap, dispatcher, permission sets and managed state the windows use.
//
//   VASK_ZELK2_ISOLATED_DATA_ROOT=<folder> vask-invoke [--probe-commands] [--pick-file PATH]...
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
#include <cstdio>
#include <iostream>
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
#include "foundation/record.hpp"
#include "launch/activity_logger.hpp"
#include "launch/options.hpp"
#include "launch/text_log.hpp"
#include "lib/application_commands.hpp"
#include "lib/setup_hook.hpp"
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

struct ProbeRequest {
  std::string text;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record("ProbeRequest", required(&ProbeRequest::text, "text"));
  }
};

// A state type nothing registers.
struct ProbeState {};

// Writes whole lines to standard output from any thread.
class LineWriter {
 public:
  void write(const Json& value) {
    const std::string line = foundation::write_compact_json(value) + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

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

foundation::Result<InvokeRequest> read_request(std::string_view line) {
  auto json = foundation::read_json(line);
  if (!json) return std::unexpected(json.error());
  if (!json->is_object()) return foundation::fail("invalid_request", "a request must be an object");
  return foundation::read_json_value<InvokeRequest>(*json);
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

void answer_requests(desktop::Application& application, LineWriter& writer) {
  std::set<std::string, std::less<>> windows = {lib::kMainWindow};
  std::string line;
  while (std::getline(std::cin, line)) {
    if (is_blank(line)) continue;
    auto request = read_request(line);
    if (!request) {
      writer.write(Json{{"error", "invalid request line: " + request.error().message}});
      continue;
    }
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

int run(std::span<char*> arguments) {
  bool probe_commands = false;
  std::shared_ptr<desktop::ScriptedDialogs> dialogs;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "--probe-commands") {
      probe_commands = true;
    } else if (argument == "--pick-file" && index + 1 < arguments.size()) {
      if (!dialogs) dialogs = std::make_shared<desktop::ScriptedDialogs>();
      dialogs->push_path(arguments[++index]);
    } else {
      return fail(launch::kLaunchOptionsInvalid,
                  "the options are --probe-commands and --pick-file PATH", 2);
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
