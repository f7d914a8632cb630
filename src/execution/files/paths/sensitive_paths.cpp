#include "execution/files/paths/sensitive_paths.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace vask::execution::files {
namespace {

namespace fs = std::filesystem;

// `path` without "." / ".." steps and without a trailing separator.
fs::path normalized(const fs::path& path) {
  fs::path result = path.lexically_normal();
  if (!result.has_filename() && result != result.root_path()) result = result.parent_path();
  return result;
}

void add_with_canonical_form(std::vector<fs::path>& list, const fs::path& path) {
  list.push_back(normalized(path));
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  if (!error && canonical != list.back()) list.push_back(normalized(canonical));
}

std::vector<fs::path> protected_folders(const HomeFolders& folders) {
  std::vector<fs::path> homes;
  add_with_canonical_form(homes, folders.home);
  std::vector<fs::path> result;
  for (const fs::path& home : homes) {
    for (const fs::path& entry : HomeFolders::sensitive_home_entries()) {
      result.push_back(home / entry);
    }
  }
  for (const fs::path& folder : folders.private_folders) {
    if (!folder.empty()) add_with_canonical_form(result, folder);
  }
  return result;
}

}  // namespace

bool path_is_within(const fs::path& inner, const fs::path& outer) {
  const fs::path a = normalized(inner);
  const fs::path b = normalized(outer);
  auto [a_end, b_end] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return b_end == b.end();
}

FileStatus ensure_sensitive_path_allowed_in_home(const fs::path& path, const HomeFolders& folders,
                                                 bool strict) {
  if (!path.is_absolute()) {
    return file_error(kFilesPathInvalid, "the file path must be absolute");
  }
  for (const fs::path& folder : protected_folders(folders)) {
    if (path_is_within(path, folder) || (strict && path_is_within(folder, path))) {
      return file_error(kFilesPathSensitive,
                        "the file path reaches a protected credential or application folder");
    }
  }
  return {};
}

}  // namespace vask::execution::files
