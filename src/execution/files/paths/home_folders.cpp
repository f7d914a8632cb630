#include "execution/files/paths/home_folders.hpp"

#include <utility>

namespace vask::execution::files {

const std::vector<std::filesystem::path>& HomeFolders::sensitive_home_entries() {
  static const std::vector<std::filesystem::path> entries = {
      ".ssh",   ".gnupg", ".aws",    ".config/gcloud",        ".kube",
      ".docker", ".netrc", ".pki",   ".local/share/keyrings", ".mozilla",
      ".config/google-chrome",       ".config/chromium",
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
  return folders;
}

}  // namespace vask::execution::files
