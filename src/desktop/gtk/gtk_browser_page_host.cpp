#include "desktop/gtk/gtk_browser_page_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "network/airgap.hpp"
#include "url/url.hpp"

namespace vask::desktop::gtk {

namespace {

using visible_browser::VisibleBrowserFailure;
using Outcome = std::expected<void, VisibleBrowserFailure>;

constexpr auto kLoadWaitLimit = std::chrono::seconds(20);
constexpr const char* kViewName = "vask-zelk2-browser";
constexpr int kLeftInset = 220;
constexpr int kTopInset = 58;

VisibleBrowserFailure window_unavailable() {
  return {visible_browser::kVisibleBrowserWindowUnavailable,
          std::string(visible_browser::kVisibleBrowserWindowUnavailableMessage), false};
}

VisibleBrowserFailure load_unconfirmed() {
  return {visible_browser::kVisibleBrowserLoadUnconfirmed,
          std::string(visible_browser::kVisibleBrowserLoadUnconfirmedMessage), true};
}

// The origin of an HTTPS URL; nothing for any other text.
std::optional<std::string> https_origin(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed || parsed->scheme != "https") return std::nullopt;
  return url::origin(*parsed);
}

// A call waiting for the loop: answered once, by the loop's job, by the caller's time limit or
// by the window going away, whichever comes first.
struct Waiter {
  std::promise<Outcome> answer;
};

}  // namespace

struct GtkBrowserPageHost::Shared : std::enable_shared_from_this<Shared> {
  std::function<void(std::function<void()>)> schedule;

  std::mutex mutex;  // guards the members up to `test_html`
  bool attached = false;
  std::vector<std::shared_ptr<Waiter>> waiting;
  std::optional<std::string> test_html;

  // Only on the loop's thread.
  GtkOverlay* overlay = nullptr;
  WebKitWebView* view = nullptr;
  std::string origin;              // of the page the view was opened for
  std::shared_ptr<Waiter> opener;  // the show_page call that added the view
  bool load_failed = false;

  // Answers `waiter` unless it was answered already; true when this call answered it.
  bool settle(const std::shared_ptr<Waiter>& waiter, Outcome outcome) {
    {
      std::lock_guard lock(mutex);
      const auto found = std::ranges::find(waiting, waiter);
      if (found == waiting.end()) return false;
      waiting.erase(found);
    }
    waiter->answer.set_value(std::move(outcome));
    return true;
  }

  bool is_waiting(const std::shared_ptr<Waiter>& waiter) {
    std::lock_guard lock(mutex);
    return std::ranges::find(waiting, waiter) != waiting.end();
  }

  // Removes the view; a show_page still waiting for it learns that its page never loaded.
  void remove_view() {
    if (view == nullptr) return;
    WebKitWebView* removed = std::exchange(view, nullptr);
    if (auto waiter = std::exchange(opener, nullptr)) settle(waiter, std::unexpected(load_unconfirmed()));
    g_signal_handlers_disconnect_by_data(removed, this);
    gtk_widget_destroy(GTK_WIDGET(removed));
  }

  void open_view(const std::shared_ptr<Waiter>& waiter, const std::string& url,
                 const std::string& page_origin, const std::optional<std::string>& html);
};

namespace {

using Shared = GtkBrowserPageHost::Shared;

// Follows only its own HTTPS origin while air-gap mode is off; opens no windows; shows what it
// can and downloads nothing else.
gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
  auto* shared = static_cast<Shared*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (webkit_response_policy_decision_is_mime_type_supported(
            WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const auto origin = https_origin(uri != nullptr ? uri : "");
    if (view == shared->view && !network::airgap::air_gap_mode_active() && origin &&
        *origin == shared->origin) {
      return FALSE;
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean note_load_failure(WebKitWebView* view, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  auto* shared = static_cast<Shared*>(data);
  if (view == shared->view) shared->load_failed = true;
  return FALSE;
}

// The first finished load answers the show_page call that added the view; a failed one also
// removes the view (on a later turn of the loop, not inside its own signal).
void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* shared = static_cast<Shared*>(data);
  if (event != WEBKIT_LOAD_FINISHED || view != shared->view || !shared->opener) return;
  const std::shared_ptr<Waiter> waiter = shared->opener;
  if (!shared->load_failed) {
    shared->settle(waiter, {});
    return;
  }
  shared->settle(waiter, std::unexpected(load_unconfirmed()));
  shared->schedule([shared = shared->shared_from_this(), waiter] {
    if (shared->opener == waiter) shared->remove_view();
  });
}

}  // namespace

void Shared::open_view(const std::shared_ptr<Waiter>& waiter, const std::string& url,
                       const std::string& page_origin, const std::optional<std::string>& html) {
  if (!is_waiting(waiter)) return;
  if (overlay == nullptr) {
    settle(waiter, std::unexpected(window_unavailable()));
    return;
  }
  remove_view();
  // Ephemeral and bare: nothing the page stores outlives the view, and none of the window's
  // schemes or script handlers exist here.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  auto* made = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_object_unref(context);
  webkit_settings_set_javascript_can_open_windows_automatically(
      webkit_web_view_get_settings(made), FALSE);
  g_signal_connect(made, "decide-policy", G_CALLBACK(decide_policy), this);
  g_signal_connect(made, "load-failed", G_CALLBACK(note_load_failure), this);
  g_signal_connect(made, "load-changed", G_CALLBACK(load_changed), this);

  GtkWidget* widget = GTK_WIDGET(made);
  gtk_widget_set_name(widget, kViewName);
  gtk_widget_set_halign(widget, GTK_ALIGN_FILL);
  gtk_widget_set_valign(widget, GTK_ALIGN_FILL);
  gtk_widget_set_margin_start(widget, kLeftInset);
  gtk_widget_set_margin_top(widget, kTopInset);
  view = made;
  origin = page_origin;
  opener = waiter;
  load_failed = false;
  gtk_overlay_add_overlay(overlay, widget);
  gtk_widget_show(widget);
  if (html) {
    webkit_web_view_load_alternate_html(made, html->c_str(), url.c_str(), url.c_str());
  } else {
    webkit_web_view_load_uri(made, url.c_str());
  }
}

GtkBrowserPageHost::GtkBrowserPageHost(std::function<void(std::function<void()>)> schedule)
    : shared_(std::make_shared<Shared>()) {
  shared_->schedule = std::move(schedule);
}

Outcome GtkBrowserPageHost::show_page(const std::string& canonical_url) {
  auto waiter = std::make_shared<Waiter>();
  std::future<Outcome> answer = waiter->answer.get_future();
  std::optional<std::string> html;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->attached) return std::unexpected(window_unavailable());
    shared_->waiting.push_back(waiter);
    html = shared_->test_html;
  }
  // An origin that does not parse ("") admits no navigation, so such a page never loads.
  shared_->schedule([shared = shared_, waiter, url = canonical_url,
                     origin = https_origin(canonical_url).value_or(""), html = std::move(html)] {
    shared->open_view(waiter, url, origin, html);
  });
  if (answer.wait_for(kLoadWaitLimit) == std::future_status::timeout &&
      shared_->settle(waiter, std::unexpected(load_unconfirmed()))) {
    shared_->schedule([shared = shared_, waiter] {
      if (shared->opener == waiter) shared->remove_view();
    });
  }
  return answer.get();
}

void GtkBrowserPageHost::close_page() {
  if (g_main_context_is_owner(g_main_context_default())) {
    shared_->remove_view();
    return;
  }
  auto waiter = std::make_shared<Waiter>();
  std::future<Outcome> done = waiter->answer.get_future();
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->attached) return;
    shared_->waiting.push_back(waiter);
  }
  shared_->schedule([shared = shared_, waiter] {
    shared->remove_view();
    shared->settle(waiter, {});
  });
  done.wait();
}

void GtkBrowserPageHost::attach(GtkOverlay* overlay) {
  shared_->overlay = overlay;
  std::lock_guard lock(shared_->mutex);
  shared_->attached = true;
}

void GtkBrowserPageHost::detach() {
  std::vector<std::shared_ptr<Waiter>> waiting;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->attached = false;
    waiting.swap(shared_->waiting);
  }
  if (shared_->view != nullptr) g_signal_handlers_disconnect_by_data(shared_->view, shared_.get());
  shared_->view = nullptr;
  shared_->opener = nullptr;
  shared_->overlay = nullptr;
  for (const auto& waiter : waiting) waiter->answer.set_value(std::unexpected(window_unavailable()));
}

void GtkBrowserPageHost::serve_page_for_test(std::string html) {
  std::lock_guard lock(shared_->mutex);
  shared_->test_html = std::move(html);
}

}  // namespace vask::desktop::gtk
