// The agents view and the chat header's agent controls in the real window.
#pragma once

#include <string>

#include "desktop/application.hpp"
#include "desktop/gtk/window_checker.hpp"

namespace vask::window_check {

// Creates an agent in the agents view and edits it; the chat header's picker of the chat
// `session` then lists it and binds the chat to it, "New chat with…" starts a chat bound to it;
// favouriting, archiving (its chats go back to the built-in assistant) and deleting it follow.
// Reads the store back through the commands.
void check_agents(Checker& check, desktop::Application& application, const std::string& session);

}  // namespace vask::window_check
