// The error codes that the commands the page calls can answer with, read from the sources of the
// areas behind those commands, so that a code added there is checked without editing the check.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace vask::window_check {

// The codes declared or raised in the command areas under `source_root` (the checkout's src):
// snake_case texts of named `std::string_view` constants (not entity kinds, ids or names), the
// first argument of NativeDataError::make/field, fail and reject_with_text, and the texts of
// enumerations whose name ends in "ErrorCode". Empty when the folder cannot be read.
std::set<std::string> command_error_codes(const std::filesystem::path& source_root);

}  // namespace vask::window_check
