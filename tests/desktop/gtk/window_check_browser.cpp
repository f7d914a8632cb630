#include "desktop/gtk/window_check_browser.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "desktop/gtk/gtk_browser_page_host.hpp"
#include "foundation/json.hpp"
#include "network_destination/ip_address.hpp"
#include "visible_browser/visible_browser_manager.hpp"
#include "visible_browser/visible_browser_page_host.hpp"

namespace vask::window_check {
namespace {

using foundation::Json;

constexpr std::string_view kPageUrl = "https://browser-check.example/page";
constexpr const char* kPageHtml =
    "<!DOCTYPE html><html><head><title>Browser check</title></head>"
    "<body><h1>A public page</h1></body></html>";

// The browser's view among the children of the overlay that holds the interface page, or null.
GtkWidget* browser_view(desktop::gtk::GtkWindowHost& window) {
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(window.web_view()));
  if (overlay == nullptr || !GTK_IS_CONTAINER(overlay)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  GtkWidget* found = nullptr;
  for (GList* item = children; item != nullptr; item = item->next) {
    auto* child = static_cast<GtkWidget*>(item->data);
    if (std::string_view(gtk_widget_get_name(child)) == "vask-zelk2-browser") found = child;
  }
  g_list_free(children);
  return found;
}

// Clicks the air-gap switch in the settings view until the page shows `state`.
bool switch_air_gap(Checker& check, bool on) {
  const std::string shown = on ? "'Air-gap mode is on'" : "'Air-gap mode is off'";
  check.run("document.querySelector('#views button[data-view=settings-view]').click();"
            "if (document.getElementById('air-gap').checked !== " +
            std::string(on ? "true" : "false") + ") document.getElementById('air-gap').click();");
  const bool switched =
      check.wait_for("document.getElementById('air-gap-state').textContent === " + shown);
  check.run("document.querySelector('#views button[data-view=chats-view]').click();");
  return switched;
}

}  // namespace

void check_in_app_browser(Checker& check, desktop::gtk::GtkWindowHost& window,
                          desktop::Application& application) {
  check.expect("air-gap mode switches off for the in-app browser", switch_air_gap(check, false));
  const desktop::AppHandle app = application.handle();
  const auto host = std::dynamic_pointer_cast<desktop::gtk::GtkBrowserPageHost>(
      app.state<visible_browser::VisibleBrowserPageHost>());
  check.expect("the window registers its in-app browser page host", host != nullptr);
  if (!host) return;
  host->serve_page_for_test(kPageHtml);

  // The manager asks the page host from a worker thread, as the navigation capability does; its
  // lookups answer a public address so that the destination guard admits the page.
  const visible_browser::VisibleBrowserManager manager(
      [](const std::string&) -> foundation::Result<std::vector<network_destination::IpAddress>> {
        return std::vector{*network_destination::IpAddress::parse("93.184.215.14")};
      });
  std::atomic<bool> answered{false};
  std::expected<visible_browser::VisibleBrowserSession, visible_browser::VisibleBrowserFailure>
      opened = std::unexpected(visible_browser::VisibleBrowserFailure{"not_answered", "", false});
  std::thread opener([&] {
    opened = manager.open(app, kPageUrl, "turn_browser_check");
    answered = true;
  });
  check.wait_until([&] { return answered.load(); });
  if (!answered) {
    check.expect("the in-app browser opens a page", false, "no answer");
    opener.detach();
    return;
  }
  opener.join();
  check.expect("the in-app browser opens a page once its load finished",
               opened && opened->canonical_url == kPageUrl && opened->navigation_generation == 1,
               opened ? opened->canonical_url : std::string(opened.error().code));

  // Laid out on a later turn of the loop than the load that finished. An overlay's child has a
  // window of its own, so its place is read against the interface page's overlay.
  GtkWidget* view = browser_view(window);
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(window.web_view()));
  int x = -1;
  int y = -1;
  const bool placed = view != nullptr && check.wait_until([&] {
    return gtk_widget_get_mapped(view) &&
           gtk_widget_translate_coordinates(view, overlay, 0, 0, &x, &y) && x == 220 && y == 58;
  });
  check.expect("the page shows over the interface page, beside its sidebar and below its top",
               placed, std::to_string(x) + "," + std::to_string(y));
  if (view != nullptr) {
    Checker page(WEBKIT_WEB_VIEW(view));
    const auto seen = page.run(
        "return [location.href, document.title, typeof window.webkit?.messageHandlers?.vask];");
    const bool as_opened = std::holds_alternative<Json>(seen) &&
                           std::get<Json>(seen) ==
                               Json::array({std::string(kPageUrl), "Browser check", "undefined"});
    check.expect("the browser's view holds the opened page and no bridge to the assistant",
                 as_opened,
                 std::holds_alternative<Json>(seen) ? std::get<Json>(seen).dump()
                                                    : std::get<std::string>(seen));
  }

  check.expect("air-gap mode switches on", switch_air_gap(check, true));
  check.expect("switching air-gap mode on closes the in-app browser",
               check.wait_until([&] { return browser_view(window) == nullptr; }));
}

}  // namespace vask::window_check
