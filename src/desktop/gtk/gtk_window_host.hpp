// The main window on GTK 3 and WebKitGTK 4.1: one web view showing the interface page from the
// application's own scheme, its page bridged to the application's dispatcher as the window the
// host was run for. The GTK loop runs on the thread that made the host (the main thread);
// SIGINT and SIGTERM end it through a GLib signal source; closing the window ends it too.
//
// The page posts calls to the script message handler "vask" and awaits its reply: null when the
// call was dispatched, an error "bridge_message_invalid: …" when the message was malformed (then
// nothing is dispatched). Answers and events come back, in the order they were emitted, as calls
// of window.__vaskBridge.deliver(messages) whose argument is the array of bridge messages.
// The page's files and the document previews it shows come from the application's handlers of
// the page schemes (web_interface::kPageSchemes). Navigation away from the interface page and
// new windows are refused; a link the user follows to an http, https or mailto address opens in
// the desktop's default application. Files dropped on the window reach the page as their paths
// (drop_uris). run() registers the window's GtkBrowserPageHost as the application's
// visible_browser::VisibleBrowserPageHost: the in-app browser shows its page over this page.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/window_host.hpp"
#include "foundation/error.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace vask::desktop::gtk {

inline constexpr std::string_view kFilesDroppedEvent = "vask://files-dropped";

class GtkWindowHost final : public WindowHost {
 public:
  // Connects to the display. Requires: the main thread.
  // Error kDisplayUnavailable when GTK cannot open a display.
  static foundation::Result<std::unique_ptr<GtkWindowHost>> open();

  ~GtkWindowHost() override;
  GtkWindowHost(const GtkWindowHost&) = delete;
  GtkWindowHost& operator=(const GtkWindowHost&) = delete;

  EventSink event_sink() override;
  // The panels are GtkFileChooserNative dialogs, each run on the loop's thread while the calling
  // thread waits for its answer.
  std::shared_ptr<NativeDialogs> dialogs() override;
  void present() override;
  int run(Application& application, std::string_view label) override;

  // Runs `job` on the loop's thread once run() has opened the window.
  void after_open(std::function<void(GtkWindowHost&)> job);

  // The window's web view while run() runs, else null. Only on the loop's thread.
  WebKitWebView* web_view() const;

  // Closes the window, which ends run(). Only on the loop's thread.
  void close();

  // Sends the local files among `uris` (as a drop on the window gives them) to the page as the
  // event kFilesDroppedEvent {"paths": [...]}: file URIs of this computer whose paths are UTF-8;
  // others are left out, and nothing is sent when none is left. The web engine gives a page no
  // paths of dropped files, so the window takes the drop itself. Only on the loop's thread.
  void drop_uris(const std::vector<std::string>& uris);

  struct State;

 private:
  GtkWindowHost();

  std::shared_ptr<State> state_;
};

}  // namespace vask::desktop::gtk
