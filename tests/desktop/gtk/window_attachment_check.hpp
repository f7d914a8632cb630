// Chat attachments in the real window: a file picked through the attach button and two dropped on
// the window show as chips, a removed chip takes its row and private copy with it, and a message
// sent with the image to a loopback cloud provider completes and lists its attachments.
#pragma once

#include <filesystem>

#include "desktop/application.hpp"
#include "desktop/gtk/gtk_window_host.hpp"
#include "desktop/gtk/window_checker.hpp"
#include "desktop/native_dialogs.hpp"

namespace vask::window_check {

// Runs the attachment checks with files written into `folder`; the attach button's panel is
// answered through `dialogs`. Reloads the page to list the chat it makes.
void check_attachments(Checker& check, desktop::gtk::GtkWindowHost& host,
                       desktop::Application& application, desktop::ScriptedDialogs& dialogs,
                       const std::filesystem::path& folder);

}  // namespace vask::window_check
