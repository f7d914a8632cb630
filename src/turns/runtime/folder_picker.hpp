// The turn runtime's folder picker over the application's native dialogs.
#pragma once

#include <memory>

#include "desktop/native_dialogs.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::runtime {

inline constexpr const char* kInvalidPickedFolder =
    "the native macOS folder picker returned an invalid folder";

// Shows the folder panel on a thread of its own and waits for the answer or the cancellation,
// whichever comes first; a cancelled wait leaves the panel to be answered and discarded. A chosen
// location that is not a local folder is read as a "file" URL whose host is absent or
// "localhost"; anything else is kInvalidPickedFolder. The dialogs' errors answer their message.
FolderPicker folder_picker_over(std::shared_ptr<desktop::NativeDialogs> dialogs);

}  // namespace vask::turns::runtime
