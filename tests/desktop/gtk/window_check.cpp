// vask-window-check: runs the real window host on a fresh isolated data root and checks, inside the
// web engine, what the page and the bridge promise. Built with the tests, never installed; run
// under a virtual display:
//
//   xvfb-run -a vask-window-check <snapshot-folder>
//   xvfb-run -a vask-window-check --project-answer <snapshot-folder>
//
// The second form runs with the built-in model pinned to a scripted fixture and checks a cited
// answer in the projects view (window-project-answer.png).
//
// Prints one line per check ("PASS name" or "FAIL name: detail"), saves PNG snapshots of the
// window into the folder (the setup, a chat with a Markdown answer and the settings, each in light
// and dark, and window-chat.png), and exits 0 only when every check passed.
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "desktop/command.hpp"
#include "desktop/gtk/gtk_window_host.hpp"
#include "desktop/gtk/window_attachment_check.hpp"
#include "desktop/gtk/window_chat_check.hpp"
#include "desktop/gtk/window_check_agents.hpp"
#include "desktop/gtk/window_check_browser.hpp"
#include "desktop/gtk/window_checker.hpp"
#include "desktop/gtk/window_memory_check.hpp"
#include "desktop/gtk/window_page_check.hpp"
#include "desktop/gtk/window_project_check.hpp"
#include "foundation/json.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "lib/application_commands.hpp"
#include "lib/setup_hook.hpp"
#include "model_supply/model_supply.hpp"
#include "network/airgap.hpp"
#include "platform/paths.hpp"
#include "web_interface/interface_scheme.hpp"

namespace vask::window_check {
namespace {

using foundation::Json;
using namespace std::chrono_literals;

constexpr const char* kMarkupAnswer =
    "Look: <img src=x onerror=\"window.__injected = 1\"> and "
    "<script>window.__injected = 2</script> end";
constexpr std::string_view kCheckPreviewUrl = "vask-preview://localhost/check/pixel.png";
// A streamed answer in pieces: a code block, a list, a table and a javascript: link.
constexpr const char* kStreamedPieces[] = {
    "Here is code:\n\n```\nint x = 1;\n```\n\n",
    "- first\n- second\n\n",
    "| a | b |\n|---|---|\n| 1 | 2 |\n\n",
    "[run me](javascript:window.__injected=3) and [docs](https://example.com/)\n"};

// Stores a chat whose answer holds markup, through the data commands as the page would; gives
// the chat's session id.
std::optional<std::string> seed_chat(desktop::Application& application) {
  auto operation = [n = 0]() mutable { return "window-check-" + std::to_string(++n); };
  desktop::Answer chat = application.invoke(
      lib::kMainWindow, "create_chat_session_with_context",
      Json{{"request",
            {{"operationId", operation()},
             {"title", "Check chat"},
             {"modelSelection", {{"mode", "on_device"}}}}}});
  if (!chat) {
    std::fprintf(stderr, "vask-window-check: no chat: %s\n", chat.error().dump().c_str());
    return std::nullopt;
  }
  const std::string session = (*chat)["value"]["id"].get<std::string>();
  for (const auto& [role, content] : {std::pair{"user", "<b>question</b>"},
                                      std::pair{"assistant", kMarkupAnswer}}) {
    desktop::Answer appended = application.invoke(
        lib::kMainWindow, "append_chat_message",
        Json{{"request",
              {{"operationId", operation()},
               {"sessionId", session},
               {"role", role},
               {"content", content}}}});
    if (!appended) {
      std::fprintf(stderr, "vask-window-check: no message: %s\n",
                   appended.error().dump().c_str());
      return std::nullopt;
    }
  }
  return session;
}

// Commands registered for the check only: one outside every set of the main window, one in a set
// granted to it that answers with the window it ran for.
std::atomic<int> outside_runs{0};
std::atomic<int> whoami_runs{0};

foundation::Status add_check_commands(desktop::Application& application) {
  auto outside = desktop::command("check_outside_sets", desktop::Execution::synchronous)
                     .runs([](const desktop::Invocation&) -> desktop::Answer {
                       outside_runs.fetch_add(1);
                       return Json(nullptr);
                     });
  auto whoami = desktop::command("check_whoami", desktop::Execution::synchronous)
                    .runs([](const desktop::Invocation& call) -> desktop::Answer {
                      whoami_runs.fetch_add(1);
                      return Json{{"window", call.window}};
                    });
  if (auto added = application.commands().add(std::move(outside)); !added) return added;
  if (auto added = application.commands().add(std::move(whoami)); !added) return added;
  if (auto defined = application.permissions().define("allow-window-check", {"check_whoami"});
      !defined) {
    return defined;
  }
  return application.permissions().grant(lib::kMainWindow, "allow-window-check");
}

// A one-pixel PNG.
std::string pixel_png() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  std::string png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}

// A document preview handler for the check: one image, everything else not found.
foundation::Status add_check_preview(desktop::Application& application) {
  return application.schemes().add(
      std::string(web_interface::kPreviewScheme),
      [png = pixel_png()](const desktop::AppHandle&, const desktop::SchemeRequest& request) {
        desktop::SchemeResponse response;
        response.status = 404;
        if (request.url == kCheckPreviewUrl) {
          response.status = 200;
          response.headers = {{"Content-Type", "image/png"}};
          response.body = png;
        }
        return response;
      });
}

// Asks for a folder panel from a worker thread, as a command body would, and cancels the panel
// once it shows: the worker gets the cancelled answer.
void check_native_panel(Checker& check, desktop::NativeDialogs& dialogs) {
  std::atomic<bool> answered{false};
  foundation::Result<std::optional<desktop::DialogSelection>> answer =
      foundation::fail("not_answered", "");
  std::thread asker([&] {
    answer = dialogs.pick_folder();
    answered = true;
  });
  const guint canceller = g_timeout_add(
      50,
      [](gpointer) -> gboolean {
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next) {
          if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) &&
              gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
          }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
  g_source_remove(canceller);
  if (!answered) {
    check.expect("a native panel shows and its cancel reaches the asking thread", false,
                 "no answer");
    asker.detach();
    return;
  }
  asker.join();
  check.expect("a native panel shows and its cancel reaches the asking thread",
               answer.has_value() && !answer->has_value(),
               answer ? "a selection" : answer.error().code);
}

// The stored answer holding markup shows as text, and a streamed answer renders its Markdown
// once the turn ends.
void check_answers(Checker& check, const desktop::AppHandle& app, const std::string& session) {
  const std::string chat_item =
      "document.querySelector('#chat-list li[data-session-id=\"" + session + "\"]')";
  check.expect("the chat list shows the chat", check.wait_for(chat_item));
  check.run(chat_item + ".click();");
  check.expect("the stored messages show",
               check.wait_for("document.querySelectorAll('#messages li').length === 2"));
  check.expect_value("an answer holding markup shows as text: no element, no script run",
                     "const answer = document.querySelector('#messages li.assistant');"
                     "return [answer.textContent.includes('<img src=x onerror='),"
                     " answer.textContent.includes('<script>'),"
                     " document.querySelectorAll('#messages img, #messages script').length,"
                     " window.__injected ?? null,"
                     " document.querySelector('#messages li.user .message-body').textContent];",
                     Json::array({true, true, 0, nullptr, "<b>question</b>"}));

  for (const char* piece : kStreamedPieces) {
    app.emit("main", "turn:response_delta",
             Json{{"sessionId", session}, {"turnId", "turn_check"}, {"delta", piece}});
  }
  check.expect("the streamed pieces arrive as text while the turn runs",
               check.wait_for("document.querySelector('li[data-turn-id=turn_check].streaming')"
                              "?.textContent.includes('javascript:window.__injected=3')"));
  check.expect_value("no element is made while streaming",
                     "return document.querySelector('li[data-turn-id=turn_check] .message-body')"
                     ".querySelectorAll('*').length;",
                     Json(0));
  app.emit("main", "vask://queued-turn-finished",
           Json{{"schemaVersion", 1},
                {"status", "completed"},
                {"sessionId", session},
                {"turnId", "turn_check"},
                {"result", Json::object()}});
  check.expect("the finished answer renders its Markdown",
               check.wait_for("!document.querySelector('li[data-turn-id=turn_check]')"
                              ".classList.contains('streaming')"));
  check.expect_value(
      "code block, list and table are elements; the javascript: link is not a link",
      "const answer = document.querySelector('li[data-turn-id=turn_check]');"
      "const links = [...answer.querySelectorAll('a')].map(a => a.getAttribute('href'));"
      "return [answer.querySelector('pre > code')?.textContent ?? null,"
      " answer.querySelectorAll('ul > li').length,"
      " answer.querySelectorAll('table td').length, links,"
      " answer.textContent.includes('run me'), window.__injected ?? null];",
      Json::array({"int x = 1;\n", 2, 2, Json::array({"https://example.com/"}), true, nullptr}));
}

// A finished turn whose result names an in-app page opens that page; a page the window does
// not have opens nothing.
void check_navigation_target(Checker& check, const desktop::AppHandle& app,
                             const std::string& session) {
  const auto finish = [&](const std::string& target) {
    app.emit("main", "vask://queued-turn-finished",
             Json{{"schemaVersion", 1},
                  {"status", "completed"},
                  {"sessionId", session},
                  {"turnId", "turn_open_" + target},
                  {"result", {{"navigationTarget", target}}}});
  };
  const std::string shown_view =
      "[...document.querySelectorAll('.view')].filter(v => !v.hidden).map(v => v.id).join()";
  finish("settings");
  check.expect("a turn that navigates to the settings opens them",
               check.wait_for(shown_view + " === 'settings-view'"));
  finish("projects");
  check.expect("a turn that navigates to the projects opens them",
               check.wait_for(shown_view + " === 'projects-view'"));
  finish("workflows");
  check.pause(300ms);
  check.expect_value("a turn that navigates to a page the window lacks opens nothing",
                     "return " + shown_view + ";", Json("projects-view"));
  finish("chat");
  check.expect("a turn that navigates to the chat opens it",
               check.wait_for(shown_view + " === 'chats-view'"));
}

// A typed API key leaves the page with its call: the field is emptied and the key shows nowhere.
// The endpoint is a closed loopback port, so the refusal comes at once and needs no network.
void check_api_key_field(Checker& check) {
  check.run("document.querySelector('#views button[data-view=settings-view]').click();"
            "[...document.querySelectorAll('#providers button')].at(-1).click();"
            "document.getElementById('custom-name').value = 'Check';"
            "document.getElementById('custom-url').value = 'http://127.0.0.1:9';"
            "document.getElementById('custom-models').value = 'm1';"
            "document.getElementById('custom-key').value = 'sk-check-secret-123';"
            "document.getElementById('error-line').textContent = '';"
            "document.querySelector('#custom-provider button[type=submit]').click();");
  check.expect("the custom provider's refusal shows as a sentence, its code under a disclosure",
               check.wait_for("(() => { const line = document.getElementById('error-line');"
                              " const text = line.querySelector('.failure-text')?.textContent ?? '';"
                              " return !line.hidden && /^[A-Z].*\\.$/.test(text) && "
                              "!text.includes('_') && line.querySelector('details'); })()"));
  check.expect_value("the key field is a password field, emptied after the call, key shown nowhere",
                     "const field = document.getElementById('custom-key');"
                     "return [field.type, field.value,"
                     " document.documentElement.outerHTML.includes('sk-check-secret-123')];",
                     Json::array({"password", "", false}));
  check.run("document.querySelector('#views button[data-view=chats-view]').click();");
}

// The air-gap switch raises the process's flag, and the page shows the event that follows.
void check_air_gap_switch(Checker& check) {
  check.run("document.querySelector('#views button[data-view=settings-view]').click();");
  check.expect("the page shows air-gap mode off at first",
               check.wait_for("document.getElementById('air-gap-state').textContent === "
                              "'Air-gap mode is off'"));
  check.run("document.getElementById('air-gap').click();");
  check.expect("the page shows the air-gap event",
               check.wait_for("document.getElementById('air-gap-state').textContent === "
                              "'Air-gap mode is on'"));
  check.expect("the air-gap switch sets the process flag", network::airgap::AIR_GAP_MODE.load());
  check.run("document.querySelector('#views button[data-view=chats-view]').click();");
}

// The chat's model picker offers the local models, and "Automatic" exactly when the router model
// is ready; a rename in the settings reaches both the list and the picker.
void check_models(Checker& check, desktop::Application& application) {
  desktop::Answer setup = application.invoke(lib::kMainWindow, "get_setup_state", Json::object());
  const bool router_ready = setup && (*setup)["routingModelReady"] == Json(true);
  check.expect_value("the picker lists the built-in model, disabled as it cannot answer, and "
                     "Automatic only with the router",
                     "const options = [...document.querySelectorAll('#model-picker option')];"
                     "const builtIn = options.find(o => o.dataset.label === 'Gemma 4 E2B');"
                     "return [builtIn?.disabled ?? null,"
                     " options.some(o => o.dataset.label === 'Automatic')];",
                     Json::array({true, router_ready}));
  check.run("document.querySelector('#views button[data-view=settings-view]').click();"
            "window.prompt = () => 'Checked model';"
            "[...document.querySelectorAll('#local-models li button')]"
            ".find(b => b.textContent === 'Rename').click();");
  check.expect("a renamed model shows in the settings and the picker",
               check.wait_for("document.querySelector('#local-models li')?.textContent"
                              ".startsWith('Checked model') && "
                              "[...document.querySelectorAll('#model-picker option')]"
                              ".some(o => o.dataset.label === 'Checked model')"));
  check.expect_value("the built-in model has no remove button",
                     "return [...document.querySelectorAll('#local-models li')][0]"
                     ".querySelector('button[aria-label^=Remove]') !== null;",
                     Json(false));
  check.run("document.querySelector('#views button[data-view=chats-view]').click();");
}

// Saving the profile form keeps what the form does not show.
void check_profile(Checker& check, desktop::Application& application) {
  desktop::Answer seeded = application.invoke(
      lib::kMainWindow, "save_profile_settings",
      Json{{"request",
            {{"operationId", "window-check-profile"},
             {"localeId", "en-US"},
             {"appearance", "dark"},
             {"cloudPermitted", false},
             {"personalization", {{"pronouns", "they"}}}}}});
  check.expect("the profile is seeded", seeded.has_value());
  check.run("document.querySelector('#views button[data-view=settings-view]').click();"
            "document.getElementById('profile-state').textContent = '';");
  // The form was filled before the seed; reading it again shows the seeded values.
  check.run("document.getElementById('profile-name').value = 'Pat';"
            "document.querySelector('#profile button[type=submit]').click();");
  check.expect("the profile saves",
               check.wait_for("document.getElementById('profile-state').textContent === 'Saved'"));
  desktop::Answer read =
      application.invoke(lib::kMainWindow, "get_profile_settings", Json::object());
  check.expect("the saved profile has the typed name and keeps the personalization",
               read && (*read)["displayName"] == Json("Pat") &&
                   (*read)["personalization"]["pronouns"] == Json("they"),
               read ? foundation::write_compact_json(*read) : "no profile");
  check.run("document.querySelector('#views button[data-view=chats-view]').click();");
}

// The window stays on the interface page: navigation elsewhere and new windows are refused.
void check_navigation_refused(Checker& check) {
  check.run("window.open('https://example.com/popup'); location.assign('https://example.com/');");
  check.pause(500ms);
  check.expect_value("navigation off the interface page is refused",
                     "return location.href;", Json("vask-ui://app/index.html"));
}

void check_page(Checker& check) {
  check.expect("page loads from the interface scheme",
               check.wait_for("location.href === 'vask-ui://app/index.html' && "
                              "document.readyState === 'complete' && window.__vaskBridge"));
  check.expect("runtime status shows ready",
               check.wait_for("document.getElementById('runtime-state').dataset.state === "
                              "'ready'"));
  check.expect_value("every resource came from the interface scheme",
                     "return performance.getEntriesByType('resource').every("
                     "e => e.name.startsWith('vask-ui://app/')) && "
                     "typeof window.markdownit === 'function' && "
                     "typeof window.DOMPurify?.sanitize === 'function';",
                     Json(true));
  check.expect_value("the page is a secure context",
                     "return window.isSecureContext && crypto.randomUUID().length === 36;",
                     Json(true));

  check.expect_value("a preview image loads through the preview scheme; an unknown one does not",
                     "const load = (src) => new Promise((resolve) => {"
                     " const image = new Image();"
                     " image.onload = () => resolve(image.naturalWidth);"
                     " image.onerror = () => resolve('not loaded'); image.src = src; });"
                     "return [await load('" + std::string(kCheckPreviewUrl) + "'),"
                     " await load('vask-preview://localhost/check/unknown.png')];",
                     Json::array({1, "not loaded"}));

  check.expect_value("a command outside the window's sets is refused with the framework's text",
                     "try { await window.__vaskBridge.call({id: crypto.randomUUID(), "
                     "command: 'check_outside_sets', args: {}}); return 'ran'; } "
                     "catch (e) { return e.message; }",
                     Json("command `check_outside_sets` is not allowed for window `main`"));
  check.expect("the refused command's body never ran", outside_runs.load() == 0,
               std::to_string(outside_runs.load()) + " runs");

  check.expect_value("a message naming another window runs as main",
                     "return await window.__vaskBridge.call({id: crypto.randomUUID(), "
                     "command: 'check_whoami', args: {}, window: 'quick-launcher'});",
                     Json{{"window", "main"}});

  const int whoami_before = whoami_runs.load();
  check.expect_value("a malformed message is refused in the host",
                     "try { await window.__vaskBridge.call({command: 'check_whoami', args: []}); "
                     "return 'dispatched'; } catch (e) { return e.message.split(':')[0]; }",
                     Json("bridge_message_invalid"));
  check.pause(200ms);
  check.expect("nothing is dispatched for a malformed message",
               whoami_runs.load() == whoami_before);
}

// Starts the application with `settings`; null (the reason printed) when it does not start.
std::unique_ptr<lib::RunningApplication> start(lib::SetupSettings settings) {
  auto setup = lib::run_setup_hook(std::move(settings));
  if (!setup || !std::holds_alternative<std::unique_ptr<lib::RunningApplication>>(*setup)) {
    std::fprintf(stderr, "vask-window-check: the application did not start\n");
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<lib::RunningApplication>>(*setup));
}

// Opens the window, runs `checks` in it, closes it and shuts the application down; 0 when every
// check passed.
int check_window(desktop::gtk::GtkWindowHost& host, lib::RunningApplication& running,
                 const std::function<void(Checker&, desktop::gtk::GtkWindowHost&)>& checks) {
  bool failed = true;
  host.after_open([&](desktop::gtk::GtkWindowHost& opened) {
    Checker check(opened.web_view());
    checks(check, opened);
    failed = check.failed();
    opened.close();
  });
  host.run(running.application(), lib::kMainWindow);
  running.shutdown();
  return failed ? 1 : 0;
}

int check_everything(desktop::gtk::GtkWindowHost& host, lib::SetupSettings settings,
                     const std::filesystem::path& root, const std::filesystem::path& snapshots) {
  // The page's pickers answer with the fixture models; the GTK panels are checked directly.
  auto dialogs = std::make_shared<desktop::ScriptedDialogs>();
  prepare_chat_models(root / "fixture-models", *dialogs);
  settings.dialogs = dialogs;
  auto running = start(std::move(settings));
  if (!running) return 1;
  if (!add_check_commands(running->application()) ||
      !add_check_preview(running->application())) {
    return 1;
  }
  running->wait_for_bootstrap();
  const std::optional<std::string> session = seed_chat(running->application());
  if (!session) return 1;
  desktop::Application& application = running->application();
  return check_window(host, *running, [&](Checker& check, desktop::gtk::GtkWindowHost& opened) {
    check_page(check);
    check_first_run(check, application);
    open_view(check, "setup-view");
    save_light_and_dark(check, snapshots, "window-setup");
    check_catalogue(check, VASK_SOURCE_DIR);
    check_composer_keys(check);
    check_answers(check, application.handle(), *session);
    save_light_and_dark(check, snapshots, "window-answer");
    check_unanswerable_chat(check, *session);
    check_navigation_target(check, application.handle(), *session);
    check_models(check, application);
    check_names_and_keyboard(check);
    check_chat(check, application, snapshots / "window-chat.png");
    // Before the air-gap check, which turns cloud providers off.
    check_attachments(check, opened, application, *dialogs, root / "attached-files");
    check_profile(check, application);
    check_api_key_field(check);
    check_air_gap_switch(check);
    check_in_app_browser(check, opened, application);
    check_projects(check, application);
    check_project_document_search(check, application, root / "project-staging");
    check_artifacts(check, application, root / "made-files", *session);
    check_saved_memory(check, application);
    check_agents(check, application, *session);
    open_view(check, "settings-view");
    check.run("document.querySelector('#providers li[data-provider-id] button').click();");
    save_light_and_dark(check, snapshots, "window-settings");
    check_navigation_refused(check);
    check_native_panel(check, *opened.dialogs());
  });
}

// A run of its own, since a built-in model that can answer changes what the first run shows.
int check_project_answer(desktop::gtk::GtkWindowHost& host, lib::SetupSettings settings,
                         const std::filesystem::path& root,
                         const std::filesystem::path& snapshots) {
  auto supply = model_supply::built_in_model_supply_settings(settings.paths.data_root);
  if (!supply) return 1;
  pin_answering_built_in_model(*supply);
  settings.model_supply = std::move(*supply);
  auto running = start(std::move(settings));
  if (!running) return 1;
  running->wait_for_bootstrap();
  desktop::Application& application = running->application();
  return check_window(host, *running, [&](Checker& check, desktop::gtk::GtkWindowHost&) {
    // The workspace opens on the setup view of a fresh data root; the projects view after it.
    check.expect("the workspace opens on the setup view",
                 check.wait_for("document.getElementById('runtime-state').dataset.state === "
                                "'ready' && !document.getElementById('setup-view').hidden"));
    check_project_document_answer(check, application, root / "project-staging");
    check.run("document.getElementById('project-document-answer').scrollIntoView();");
    const auto snapshot = snapshots / "window-project-answer.png";
    check.expect("project answer snapshot saved", check.save_snapshot(snapshot), snapshot.string());
  });
}

// vask-window-check [--project-answer] <snapshot-folder>
int run(int argc, char** argv) {
  const bool project_answer = argc == 3 && std::string_view(argv[1]) == "--project-answer";
  if (argc != 2 && !project_answer) {
    std::fprintf(stderr, "usage: vask-window-check [--project-answer] <snapshot-folder>\n");
    return 2;
  }
  const std::filesystem::path snapshots = std::filesystem::absolute(argv[argc - 1]);
  char root_template[] = "/tmp/vask-window-check.XXXXXX";
  if (::mkdtemp(root_template) == nullptr) return 1;
  const std::filesystem::path root = root_template;
  ::setenv("VASK_ZELK2_ISOLATED_DATA_ROOT", root.c_str(), 1);

  int status = 1;
  {
    auto host = desktop::gtk::GtkWindowHost::open();
    if (!host) {
      std::fprintf(stderr, "vask-window-check: %s\n", host.error().message.c_str());
      return 1;
    }
    auto paths = platform::resolve_app_paths(platform::Environment::from_process());
    if (!paths) return 1;
    lib::SetupSettings settings;
    settings.paths = *paths;
    settings.windows.emplace_back(lib::kMainWindow, (*host)->event_sink());
    status = project_answer ? check_project_answer(**host, std::move(settings), root, snapshots)
                            : check_everything(**host, std::move(settings), root, snapshots);
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}

}  // namespace
}  // namespace vask::window_check

int main(int argc, char** argv) { return vask::window_check::run(argc, argv); }
