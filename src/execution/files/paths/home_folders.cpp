#include "execution/files/paths/home_folders.hpp"

#include <optional>
#include <string>
#include <utility>

namespace vask::execution::files {

const std::vector<std::filesystem::path>& HomeFolders::sensitive_home_entries() {
  // A "*" step stands for any one name: the per-app folders of sandboxed (flatpak, snap)
  // browsers and mail clients keep their profiles under these.
  static const std::vector<std::filesystem::path> entries = {
      ".ssh",
      ".gnupg",
      ".password-store",
      ".git-credentials",
      ".netrc",
      ".aws",
      ".kube",
      ".docker",
      ".pki",
      ".config/gcloud",
      ".config/gh",
      ".local/share/keyrings",
      ".mozilla",
      ".thunderbird",
      ".config/BraveSoftware",
      ".config/chromium",
      ".config/google-chrome",
      ".var/app/*/.mozilla",
      ".var/app/*/.thunderbird",
      ".var/app/*/config/BraveSoftware",
      ".var/app/*/config/chromium",
      ".var/app/*/config/google-chrome",
      "snap/*/common/.mozilla",
      "snap/*/common/.thunderbird",
      "snap/*/common/chromium",
  };
  return entries;
}

FileResult<HomeFolders> HomeFolders::resolve(const platform::Environment& environment) {
  foundation::Result<std::filesystem::path> home = platform::home_folder(environment);
  if (!home) return file_error(kFilesHomeUnavailable, "the home folder is unknown");
  foundation::Result<platform::AppPaths> paths = platform::resolve_app_paths(environment);
  if (!paths) return file_error(kFilesHomeUnavailable, "the application's folders are unknown");

  HomeFolders folders;
  folders.home = std::move(*home);
  // The text log sits in <state>/<id>/logs: its parent is the application's state folder.
  folders.private_folders = {paths->data_root, paths->keychain_dir, paths->cache_root,
                             paths->log_dir.parent_path()};
  const std::optional<std::string> data_home = environment.get("XDG_DATA_HOME");
  folders.trash_dir = data_home && data_home->starts_with('/')
                          ? std::filesystem::path(*data_home) / "Trash"
                          : folders.home / ".local/share/Trash";
  return folders;
}

}  // namespace vask::execution::files
