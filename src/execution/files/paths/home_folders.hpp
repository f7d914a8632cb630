// The home folder the file tools are confined to, and the folders inside it that they must never
// reach: the credential and browser-profile entries of a Linux home, and the application's own
// data root, Keychain file store, state and cache folders.
#pragma once

#include <filesystem>
#include <vector>

#include "execution/files/paths/file_resolution_error.hpp"
#include "platform/paths.hpp"

namespace vask::execution::files {

struct HomeFolders {
  std::filesystem::path home;  // absolute
  // Absolute folders of the application; refused wherever they lie.
  std::vector<std::filesystem::path> private_folders;
  // The user's home trash ($XDG_DATA_HOME/Trash); empty when unknown.
  std::filesystem::path trash_dir;

  // The entries of `home` (relative to it) that hold credentials or browser profiles; a "*"
  // step matches any one name.
  static const std::vector<std::filesystem::path>& sensitive_home_entries();

  // Home and the application's folders as this environment places them. Tests build the record
  // themselves instead. Error kFilesHomeUnavailable when HOME or the application's paths cannot
  // be resolved.
  static FileResult<HomeFolders> resolve(const platform::Environment& environment);
};

}  // namespace vask::execution::files
