// The one write that the crash test and its helper process both resolve, in the same home.
#pragma once

#include <filesystem>

#include "execution/files/file_resolver.hpp"
#include "execution/files/paths/home_folders.hpp"

namespace vask::execution::files::testing {

inline HomeFolders crash_folders(const std::filesystem::path& home) {
  return HomeFolders{home, {}, home / ".local/share/Trash"};
}

inline FileResult<resolver::ResolvedFileCall> crash_write(const HomeFolders& folders) {
  auto context = resolver::FileEffectContext::create("turn-1", "action-0", "k-crash").value();
  return resolver::resolve_file_write(context, {"~/Documents/crash.txt", "written once"},
                                      folders);
}

}  // namespace vask::execution::files::testing
