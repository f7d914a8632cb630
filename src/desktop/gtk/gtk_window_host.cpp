#include "desktop/gtk/gtk_window_host.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <pthread.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "desktop/gtk/gtk_browser_page_host.hpp"
#include "desktop/gtk/gtk_native_dialogs.hpp"
#include "desktop/web_view_bridge.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "web_interface/interface_scheme.hpp"

namespace vask::desktop::gtk {

struct GtkWindowHost::State {
  GtkWindowHost* host = nullptr;
  std::shared_ptr<BridgeOutbox> outbox;
  std::shared_ptr<GtkNativeDialogs> dialogs;
  std::shared_ptr<GtkBrowserPageHost> browser;
  Application* application = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool looping = false;
  bool delivering = false;
  int signal_number = 0;
  guint signal_sources[2] = {0, 0};
  std::vector<std::function<void(GtkWindowHost&)>> after_open;
  // The URI list of the drag over the window, which the web engine asks for while it moves.
  std::vector<std::string> dragged_uris;
};

namespace {

using State = GtkWindowHost::State;
using WeakState = std::weak_ptr<State>;

constexpr std::string_view kInterfaceOrigin = "vask-ui://app/";
constexpr std::string_view kBridgeHandler = "vask";
constexpr const char* kDeliverBody = "window.__vaskBridge.deliver(JSON.parse(batch));";

// Runs `job` with the state on the loop's thread, if the host still exists then.
template <class Job>
void on_loop(const WeakState& weak, Job job) {
  struct Scheduled {
    WeakState state;
    Job job;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* scheduled = static_cast<Scheduled*>(data);
        if (auto state = scheduled->state.lock()) scheduled->job(*state);
        return G_SOURCE_REMOVE;
      },
      new Scheduled{weak, std::move(job)},
      [](gpointer data) { delete static_cast<Scheduled*>(data); });
}

void deliver(const std::shared_ptr<State>& state);

void delivered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WeakState> weak(static_cast<WeakState*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(source), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) {
    spdlog::debug("the page did not take its bridge messages: {}", error->message);
    g_error_free(error);
  }
  if (auto state = weak->lock()) {
    state->delivering = false;
    deliver(state);
  }
}

// Hands every waiting message to the page in one call; the next call waits for this one, so the
// page sees the messages in the order they were posted.
void deliver(const std::shared_ptr<State>& state) {
  if (state->delivering) return;
  std::vector<foundation::Json> messages = state->outbox->take_all();
  if (messages.empty() || state->view == nullptr) return;
  const std::string batch = foundation::write_compact_json(foundation::Json(std::move(messages)));
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "batch", "s", batch.c_str());
  state->delivering = true;
  webkit_web_view_call_async_javascript_function(
      state->view, kDeliverBody, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
      delivered, new WeakState(state));
}

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<State*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SchemeRequest scheme_request{method != nullptr ? method : "GET",
                               webkit_uri_scheme_request_get_uri(request), {}};
  SchemeResponse response;
  response.status = 404;
  if (state->application != nullptr) {
    response = state->application->serve_scheme(webkit_uri_scheme_request_get_scheme(request),
                                                 scheme_request);
  }
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(answer, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean receive_bridge_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<State*>(data);
  gchar* text = jsc_value_to_json(value, 0);
  foundation::Result<BridgeCall> call =
      foundation::fail(std::string(kBridgeMessageInvalid), "a bridge message is JSON");
  if (text != nullptr) {
    auto json = foundation::read_json(text);
    if (json) call = read_bridge_call(*json);
    g_free(text);
  }
  if (!call || state->application == nullptr) {
    const std::string refusal =
        call ? "application_unavailable" : call.error().code + ": " + call.error().message;
    webkit_script_message_reply_return_error_message(reply, refusal.c_str());
    return TRUE;
  }
  dispatch_bridge_call(*state->application, state->label, std::move(*call), state->outbox);
  JSCValue* accepted = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, accepted);
  g_object_unref(accepted);
  return TRUE;
}

bool opens_outside(std::string_view uri) {
  return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
}

// Only the interface's own pages load in the window; a link the user follows elsewhere goes to
// the desktop's default application.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* state = static_cast<State*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view uri = uri_text != nullptr ? uri_text : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(kInterfaceOrigin)) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  if (webkit_navigation_action_is_user_gesture(action) && opens_outside(uri) &&
      state->window != nullptr) {
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(GTK_WINDOW(state->window), uri_text, GDK_CURRENT_TIME, &error)) {
      spdlog::warn("the link could not be opened: {}", error->message);
      g_error_free(error);
    }
  }
  return TRUE;
}

void window_destroyed(GtkWidget*, gpointer data) {
  auto* state = static_cast<State*>(data);
  state->browser->detach();
  state->window = nullptr;
  state->view = nullptr;
  if (state->looping) gtk_main_quit();
}

gboolean stop_on_signal(State* state, int number) {
  state->signal_number = number;
  if (state->looping) gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

// Keeps the URI list of the drag in progress; the web engine goes on with the data as usual.
void drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                        guint, gpointer user) {
  auto* state = static_cast<State*>(user);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return;
  state->dragged_uris.clear();
  for (gchar** uri = uris; *uri != nullptr; ++uri) state->dragged_uris.emplace_back(*uri);
  g_strfreev(uris);
}

// A drop of files is taken by the window: their paths go to the page and the web engine does not
// see the drop (it would only try to open the file as a page). Other drops go on to the engine.
gboolean drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer user) {
  auto* state = static_cast<State*>(user);
  if (state->dragged_uris.empty() || state->host == nullptr) return FALSE;
  state->host->drop_uris(std::exchange(state->dragged_uris, {}));
  gtk_drag_finish(context, TRUE, FALSE, time);
  return TRUE;
}

WebKitWebView* make_web_view(State& state) {
  // Ephemeral: the page keeps nothing of its own; user data lives in the store.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const std::string_view name : web_interface::kPageSchemes) {
    const std::string scheme(name);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_scheme_request, &state,
                                           nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  }
  const std::string interface_scheme(web_interface::kInterfaceScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, interface_scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::vask",
                   G_CALLBACK(receive_bridge_message), &state);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(kBridgeHandler).c_str(), nullptr);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), &state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(drag_data_received), &state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(drag_drop), &state);
  return view;
}

sigset_t termination_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

GtkWindowHost::GtkWindowHost() : state_(std::make_shared<State>()) {
  state_->host = this;
  state_->outbox = std::make_shared<BridgeOutbox>([weak = WeakState(state_)] {
    on_loop(weak, [](State& state) {
      // The state is shared by the host; deliver() needs it as a shared_ptr for its callbacks.
      if (state.host != nullptr) deliver(state.host->state_);
    });
  });
  state_->dialogs = std::make_shared<GtkNativeDialogs>(
      [weak = WeakState(state_)](std::function<void()> job) {
        on_loop(weak, [job = std::move(job)](State&) { job(); });
      },
      [weak = WeakState(state_)]() -> GtkWindow* {
        auto state = weak.lock();
        return state && state->window != nullptr ? GTK_WINDOW(state->window) : nullptr;
      });
  state_->browser = std::make_shared<GtkBrowserPageHost>(
      [weak = WeakState(state_)](std::function<void()> job) {
        on_loop(weak, [job = std::move(job)](State&) { job(); });
      });
  // Added at once: a thread that a library started before the process blocked these signals may
  // take them, and GLib's handler then still routes them to the loop.
  state_->signal_sources[0] = g_unix_signal_add(
      SIGINT, [](gpointer data) { return stop_on_signal(static_cast<State*>(data), SIGINT); },
      state_.get());
  state_->signal_sources[1] = g_unix_signal_add(
      SIGTERM, [](gpointer data) { return stop_on_signal(static_cast<State*>(data), SIGTERM); },
      state_.get());
}

GtkWindowHost::~GtkWindowHost() {
  state_->dialogs->close();
  if (state_->window != nullptr) {
    state_->looping = false;
    gtk_widget_destroy(state_->window);
  }
  for (const guint source : state_->signal_sources) g_source_remove(source);
  state_->host = nullptr;
}

foundation::Result<std::unique_ptr<GtkWindowHost>> GtkWindowHost::open() {
  if (!gtk_init_check(nullptr, nullptr)) {
    return foundation::fail(std::string(kDisplayUnavailable),
                            "no display could be opened for the window (is DISPLAY set?)");
  }
  return std::unique_ptr<GtkWindowHost>(new GtkWindowHost());
}

EventSink GtkWindowHost::event_sink() { return bridge_event_sink(state_->outbox); }

std::shared_ptr<NativeDialogs> GtkWindowHost::dialogs() { return state_->dialogs; }

void GtkWindowHost::present() {
  on_loop(state_, [](State& state) {
    if (state.window != nullptr) gtk_window_present(GTK_WINDOW(state.window));
  });
}

void GtkWindowHost::after_open(std::function<void(GtkWindowHost&)> job) {
  state_->after_open.push_back(std::move(job));
}

WebKitWebView* GtkWindowHost::web_view() const { return state_->view; }

void GtkWindowHost::close() {
  if (state_->window != nullptr) gtk_widget_destroy(state_->window);
}

void GtkWindowHost::drop_uris(const std::vector<std::string>& uris) {
  foundation::Json paths = foundation::Json::array();
  for (const std::string& uri : uris) {
    gchar* host_name = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host_name, nullptr);
    const bool local = host_name == nullptr || std::string_view(host_name) == "localhost";
    if (path != nullptr && local && g_utf8_validate(path, -1, nullptr)) paths.push_back(path);
    g_free(path);
    g_free(host_name);
  }
  if (paths.empty()) return;
  bridge_event_sink(state_->outbox)(kFilesDroppedEvent, foundation::Json{{"paths", paths}});
}

int GtkWindowHost::run(Application& application, std::string_view label) {
  State& state = *state_;
  state.application = &application;
  state.label = std::string(label);
  state.view = make_web_view(state);
  state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(state.window), "Assistant");
  gtk_window_set_default_size(GTK_WINDOW(state.window), 1100, 760);
  // The in-app browser's page is laid over the interface page.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(state.view));
  gtk_container_add(GTK_CONTAINER(state.window), overlay);
  g_signal_connect(state.window, "destroy", G_CALLBACK(window_destroyed), &state);
  state.browser->attach(GTK_OVERLAY(overlay));
  if (auto managed = application.handle().manage<visible_browser::VisibleBrowserPageHost>(
          state.browser);
      !managed) {
    spdlog::warn("the in-app browser has no page host: {}", managed.error().code);
  }
  webkit_web_view_load_uri(state.view, std::string(web_interface::kInterfacePageUrl).c_str());
  gtk_widget_show_all(state.window);

  // The process blocked these signals before its threads started; this thread now takes them
  // through the sources the host added when it was made.
  const sigset_t signals = termination_signals();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);

  for (auto& job : std::exchange(state.after_open, {})) {
    on_loop(state_, [job = std::move(job)](State& s) {
      if (s.host != nullptr) job(*s.host);
    });
  }
  // A signal that came before the loop ends it as soon as it starts.
  state.looping = true;
  state.dialogs->open();
  gtk_main();
  state.dialogs->close();
  state.looping = false;

  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (state.window != nullptr) gtk_widget_destroy(state.window);
  state.application = nullptr;
  return state.signal_number;
}

}  // namespace vask::desktop::gtk
