// Where the Apple-app automation program is and which stores it works on: the program, the mail
// root, the sendmail program, the notes root and the pictures folder, all absolute paths, passed
// to the program with each request.
#pragma once

#include <filesystem>

#include "foundation/error.hpp"
#include "platform/paths.hpp"

namespace vask::execution::apple_apps::scripts {

inline constexpr char kAutomationProgramName[] = "vask-apple-automation";

struct AppleAutomationOptions {
  std::filesystem::path program;        // the automation program
  std::filesystem::path mail_root;      // the Maildir root it reads and writes
  std::filesystem::path sendmail_path;  // the program that sends mail
  std::filesystem::path notes_root;     // the notes store
  std::filesystem::path pictures_root;  // the pictures folder
};

// The mail root for `environment`: <data root>/Maildir with an isolated data root; otherwise
// $MAILDIR when set and absolute, else $HOME/Maildir. Error "app_paths_unavailable" as
// platform::resolve_app_paths reports it.
foundation::Result<std::filesystem::path> mail_root(const platform::Environment& environment);

// The notes root and the pictures folder for `environment`: <data root>/Notes and
// <data root>/Pictures with an isolated data root; otherwise "Notes" in the documents folder and
// the pictures folder (platform::resolve_user_folders). Error "app_paths_unavailable".
foundation::Result<std::filesystem::path> notes_root(const platform::Environment& environment);
foundation::Result<std::filesystem::path> pictures_root(const platform::Environment& environment);

// The program beside the running executable, the stores of this process's environment (an empty
// path when one cannot be resolved: the program then refuses the request) and
// "/usr/sbin/sendmail".
AppleAutomationOptions host_automation_options();

}  // namespace vask::execution::apple_apps::scripts
