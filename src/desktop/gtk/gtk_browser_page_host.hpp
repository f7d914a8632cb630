// The in-app browser's page on GTK: one WebKit view, named "vask-zelk2-browser", laid over the
// main window's page 220 points from its left edge and 58 from its top. The view has a web
// context of its own, ephemeral and with none of the application's schemes or script handlers,
// so a public page reaches neither the interface's files nor the assistant's bridge. It follows
// only links to its own HTTPS origin, and none while air-gap mode is on; it opens no windows and
// downloads nothing.
//
// Thread safety: show_page and close_page may be called from any thread but the loop's; they
// run their work on the loop's thread and wait for it. attach, detach and the seam run on the
// loop's thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "visible_browser/visible_browser_page_host.hpp"

typedef struct _GtkOverlay GtkOverlay;

namespace vask::desktop::gtk {

class GtkBrowserPageHost final : public visible_browser::VisibleBrowserPageHost {
 public:
  // `schedule` runs a job on the loop's thread (it may drop the job when the loop is gone).
  explicit GtkBrowserPageHost(std::function<void(std::function<void()>)> schedule);

  // Replaces the shown page, if any, with a new view loading `canonical_url`, and waits up to
  // 20 s for its first load to finish.
  // Errors: kVisibleBrowserWindowUnavailable when no window is attached (nothing changed);
  // kVisibleBrowserLoadUnconfirmed, outcome unknown, when the load failed, was replaced, or did
  // not finish in time (the view this call added is removed).
  std::expected<void, visible_browser::VisibleBrowserFailure> show_page(
      const std::string& canonical_url) override;

  // Removes the view and waits until it is gone. Also callable on the loop's thread.
  void close_page() override;

  // Pages show over `overlay` from now on. Only on the loop's thread.
  void attach(GtkOverlay* overlay);

  // The window is going: calls still waiting answer kVisibleBrowserWindowUnavailable and the
  // view is left to the window's destruction. Only on the loop's thread.
  void detach();

  // Test seam, for the window check only: while set, show_page loads `html` as the page at its
  // URL (the web engine's alternate-HTML load) instead of fetching the URL, so a page shows with
  // no network.
  void serve_page_for_test(std::string html);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace vask::desktop::gtk
