#include "execution/files/paths/sensitive_paths.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace vask::execution::files {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAnyName = "*";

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

bool has_any_name_step(const fs::path& entry) {
  return std::find(entry.begin(), entry.end(), fs::path(kAnyName)) != entry.end();
}

// Whether `path` equals `pattern` or lies below it, a "*" step of `pattern` matching any name.
bool within_pattern(const fs::path& path, const fs::path& pattern) {
  const fs::path inner = normalized(path);
  auto step = inner.begin();
  for (const fs::path& wanted : pattern) {
    if (step == inner.end()) return false;
    if (wanted != kAnyName && wanted != *step) return false;
    ++step;
  }
  return true;
}

// The existing entries under `home` that `entry` names, its "*" steps expanded by listing.
std::vector<fs::path> existing_matches(const fs::path& home, const fs::path& entry) {
  std::vector<fs::path> matches = {home};
  for (const fs::path& step : entry) {
    std::vector<fs::path> next;
    for (const fs::path& base : matches) {
      if (step != kAnyName) {
        next.push_back(base / step);
        continue;
      }
      std::error_code error;
      for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        next.push_back(it->path());
      }
    }
    matches = std::move(next);
  }
  std::erase_if(matches, [](const fs::path& match) {
    std::error_code error;
    return !fs::exists(fs::symlink_status(match, error));
  });
  return matches;
}

struct ProtectedPlaces {
  // Refused, and in strict mode also whatever holds them.
  std::vector<fs::path> folders;
  // Entries with "*" steps: what lies inside one is refused (what holds an existing one is
  // among `folders`).
  std::vector<fs::path> patterns;
};

// The sensitive entries under home as written and under its canonical form, and the canonical
// form of each: an entry that is itself a link (a dotfile manager's ~/.ssh) protects its target.
ProtectedPlaces protected_places(const HomeFolders& folders) {
  std::vector<fs::path> homes;
  add_with_canonical_form(homes, folders.home);
  ProtectedPlaces places;
  for (const fs::path& home : homes) {
    for (const fs::path& entry : HomeFolders::sensitive_home_entries()) {
      if (!has_any_name_step(entry)) {
        add_with_canonical_form(places.folders, home / entry);
        continue;
      }
      places.patterns.push_back(home / entry);
      for (const fs::path& match : existing_matches(home, entry)) {
        add_with_canonical_form(places.folders, match);
      }
    }
  }
  for (const fs::path& folder : folders.private_folders) {
    if (!folder.empty()) add_with_canonical_form(places.folders, folder);
  }
  return places;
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
  const ProtectedPlaces places = protected_places(folders);
  const bool refused =
      std::ranges::any_of(places.folders,
                          [&](const fs::path& folder) {
                            return path_is_within(path, folder) ||
                                   (strict && path_is_within(folder, path));
                          }) ||
      std::ranges::any_of(places.patterns,
                          [&](const fs::path& pattern) { return within_pattern(path, pattern); });
  if (refused) {
    return file_error(kFilesPathSensitive,
                      "the file path reaches a protected credential or application folder");
  }
  return {};
}

}  // namespace vask::execution::files
