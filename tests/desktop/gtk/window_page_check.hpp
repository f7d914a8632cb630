// The page as a new user meets it in the real window: the first run from the agreement to an
// answer, a chat whose model cannot answer, the composer's keys, names and keyboard reach of
// every control, the error catalogue against the codes in the sources, and snapshots of the
// views in light and dark.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "desktop/application.hpp"
#include "desktop/gtk/window_checker.hpp"

namespace vask::window_check {

// Accepts the agreement, adds a model through the setup picker (which must answer with the
// answering fixture), presses "Start chatting", types a question and presses Enter: a chat is
// created for it, bound to the added model, and its answer streams and ends "done".
// Requires: a fresh data root, the page on the agreement.
void check_first_run(Checker& check, desktop::Application& application);

// Sends a prompt in the chat `session`, bound to a model that cannot answer: the failure shows as
// a sentence and a next step beside the message, its code only under a disclosure.
void check_unanswerable_chat(Checker& check, const std::string& session);

// Shift+Enter breaks the line; the Send button is disabled while the text is blank.
void check_composer_keys(Checker& check);

// Every control of every view has an accessible name, and Tab reaches each one, in page order.
void check_names_and_keyboard(Checker& check);

// Every localisation key of the turn failure categories and every command error code found in
// `source_root` (the checkout's src) has an entry in the page's catalogue.
void check_catalogue(Checker& check, const std::filesystem::path& source_root);

// Saves "<name>-light.png" and "<name>-dark.png" of the window as it is into `folder`.
void save_light_and_dark(Checker& check, const std::filesystem::path& folder,
                         std::string_view name);

// Opens the view `view_id` ("setup-view", "chats-view", "projects-view", "agents-view",
// "artifacts-view", "settings-view").
void open_view(Checker& check, std::string_view view_id);

}  // namespace vask::window_check
