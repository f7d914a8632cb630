// Where the Apple-app automation program is and which stores it works on: the program, the mail
// root and the sendmail program, all absolute paths, passed to the program with each request.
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
};

// The mail root for `environment`: <data root>/Maildir with an isolated data root; otherwise
// $MAILDIR when set and absolute, else $HOME/Maildir. Error "app_paths_unavailable" as
// platform::resolve_app_paths reports it.
foundation::Result<std::filesystem::path> mail_root(const platform::Environment& environment);

// The program beside the running executable, the mail root of this process's environment (an
// empty path when it cannot be resolved: the program then refuses the request) and
// "/usr/sbin/sendmail".
AppleAutomationOptions host_automation_options();

}  // namespace vask::execution::apple_apps::scripts
