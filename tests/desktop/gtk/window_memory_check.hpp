// The saved memory in the real window: a remembered fact is listed in settings and its delete
// button removes it from the list and the store.
#pragma once

#include "desktop/application.hpp"
#include "desktop/gtk/window_checker.hpp"

namespace vask::window_check {

// Stores one global memory, opens settings and expects it under "Saved memory"; deleting it
// empties the list and the next listing through the commands lacks it.
void check_saved_memory(Checker& check, desktop::Application& application);

}  // namespace vask::window_check
