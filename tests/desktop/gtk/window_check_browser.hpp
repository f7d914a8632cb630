// The in-app browser in the real window: a page opened through the window's page host shows over
// the interface page in a view of its own, and switching air-gap mode on closes it.
#pragma once

#include "desktop/application.hpp"
#include "desktop/gtk/gtk_window_host.hpp"
#include "desktop/gtk/window_checker.hpp"

namespace vask::window_check {

// Switches air-gap mode off from the settings view, opens a page (served by the page host's test
// seam, so no network) through a browser manager, expects it shown over the window, then
// switches air-gap mode on again and expects the page gone.
void check_in_app_browser(Checker& check, desktop::gtk::GtkWindowHost& window,
                          desktop::Application& application);

}  // namespace vask::window_check
