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

namespace {

// `inside` within an isolated data root, else what `user_folder` picks from the user's folders.
template <class Pick>
foundation::Result<std::filesystem::path> store_folder(const platform::Environment& environment,
                                                       const char* inside, Pick user_folder) {
  auto paths = platform::resolve_app_paths(environment);
  if (!paths) return std::unexpected(std::move(paths.error()));
  if (paths->isolated) return paths->data_root / inside;
  auto folders = platform::resolve_user_folders(environment);
  if (!folders) return std::unexpected(std::move(folders.error()));
  return user_folder(*folders);
}

}  // namespace

foundation::Result<std::filesystem::path> notes_root(const platform::Environment& environment) {
  return store_folder(environment, "Notes",
                      [](const platform::UserFolders& folders) { return folders.documents / "Notes"; });
}

foundation::Result<std::filesystem::path> pictures_root(const platform::Environment& environment) {
  return store_folder(environment, "Pictures",
                      [](const platform::UserFolders& folders) { return folders.pictures; });
}

AppleAutomationOptions host_automation_options() {
  std::error_code ignored;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ignored);
  const platform::Environment environment = platform::Environment::from_process();
  const auto or_empty = [](foundation::Result<std::filesystem::path> path) {
    return path ? std::move(*path) : std::filesystem::path();
  };
  return {executable.parent_path() / kAutomationProgramName, or_empty(mail_root(environment)),
          "/usr/sbin/sendmail", or_empty(notes_root(environment)),
          or_empty(pictures_root(environment))};
}

}  // namespace vask::execution::apple_apps::scripts
