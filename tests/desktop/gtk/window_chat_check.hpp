// The chat in the real window, end to end on scripted fixture models: the models are added
// through the page's picker buttons, a prompt is typed and sent, its answer streams in and is
// stored; a never-ending answer is cancelled mid-stream and the chat answers again afterwards.
#pragma once

#include <filesystem>
#include <memory>

#include "desktop/application.hpp"
#include "desktop/gtk/window_checker.hpp"
#include "desktop/native_dialogs.hpp"

namespace vask::window_check {

// The two fixture models in `folder`, queued as the answers of the next two file panels of
// `dialogs`: first one that answers a fixed text, then one that never stops.
void prepare_chat_models(const std::filesystem::path& folder, desktop::ScriptedDialogs& dialogs);

// Runs the chat checks; saves a PNG of the window once the first answer is complete.
// Requires: prepare_chat_models called with the application's dialogs, and its first model
// already added (the first-run check adds it); the next file panel answers the second.
void check_chat(Checker& check, desktop::Application& application,
                const std::filesystem::path& snapshot);

}  // namespace vask::window_check
