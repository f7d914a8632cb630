#include "execution/apple_apps/runtime/scripts/automation_options.hpp"

#include <system_error>

namespace vask::execution::apple_apps::scripts {

foundation::Result<std::filesystem::path> mail_root(const platform::Environment& environment) {
  auto paths = platform::resolve_app_paths(environment);
  if (!paths) return std::unexpected(std::move(paths.error()));
  if (paths->isolated) return paths->data_root / "Maildir";
  if (auto maildir = environment.get("MAILDIR"); maildir && std::filesystem::path(*maildir).is_absolute()) {
    return std::filesystem::path(*maildir);
  }
  auto home = platform::home_folder(environment);
  if (!home) return std::unexpected(std::move(home.error()));
  return *home / "Maildir";
}

AppleAutomationOptions host_automation_options() {
  std::error_code ignored;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ignored);
  auto root = mail_root(platform::Environment::from_process());
  return {executable.parent_path() / kAutomationProgramName,
          root ? *root : std::filesystem::path(), "/usr/sbin/sendmail"};
}

}  // namespace vask::execution::apple_apps::scripts
