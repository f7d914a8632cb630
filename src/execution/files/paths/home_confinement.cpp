#include "execution/files/paths/home_confinement.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "execution/files/paths/sensitive_paths.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::files {
namespace {

namespace fs = std::filesystem;

FileResult<fs::path> real_path(const fs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) {
    return file_error(kFilesPathUnresolvable, "the file path could not be resolved");
  }
  return fs::path(resolved.get());
}

// The absolute path `requested` names, with "~" expanded; checks the text and its components.
FileResult<fs::path> lexical_path(std::string_view requested, const fs::path& home) {
  if (requested.empty()) return file_error(kFilesPathInvalid, "the file path is empty");
  if (requested.size() > kMaxFilePathBytes) {
    return file_error(kFilesPathInvalid, "the file path is longer than 4096 bytes");
  }
  if (!foundation::is_valid_utf8(requested) || foundation::has_control_character(requested)) {
    return file_error(kFilesPathInvalid,
                      "the file path must be UTF-8 text without control characters");
  }
  std::string_view rest = requested;
  fs::path result;
  if (rest == "~" || rest.starts_with("~/")) {
    result = home;
    rest.remove_prefix(1);
  } else if (rest.starts_with('/')) {
    result = "/";
  } else {
    return file_error(kFilesPathInvalid, "the file path must be absolute or start with \"~/\"");
  }
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (component.empty()) continue;
    if (component == "." || component == "..") {
      return file_error(kFilesPathInvalid, "the file path must not hold \".\" or \"..\" steps");
    }
    if (component.size() > kMaxFileNameBytes) {
      return file_error(kFilesPathInvalid, "a name in the file path is longer than 255 bytes");
    }
    result /= fs::path(std::string(component));
  }
  return result;
}

// The canonical form of `path`: its longest existing prefix resolved, the missing rest appended.
FileResult<ConfinedPath> canonical_path(const fs::path& path) {
  std::vector<fs::path> missing;
  fs::path prefix = path;
  struct stat status {};
  while (::lstat(prefix.c_str(), &status) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      return file_error(kFilesPathUnresolvable, "the file path could not be examined");
    }
    missing.push_back(prefix.filename());
    prefix = prefix.parent_path();
  }
  FileResult<fs::path> resolved = real_path(prefix);
  if (!resolved) return std::unexpected(resolved.error());
  if (missing.empty()) return ConfinedPath{std::move(*resolved), true};

  struct stat folder {};
  if (::stat(resolved->c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    return file_error(kFilesPathWrongKind, "a step of the file path is not a folder");
  }
  fs::path canonical = std::move(*resolved);
  for (auto name = missing.rbegin(); name != missing.rend(); ++name) canonical /= *name;
  return ConfinedPath{std::move(canonical), false};
}

// The canonical folder holding `path`, joined with its last step as it stands (a link kept).
FileResult<ConfinedPath> canonical_entry(const fs::path& path) {
  FileResult<ConfinedPath> folder = canonical_path(path.parent_path());
  if (!folder) return folder;
  if (!folder->exists) {
    return file_error(kFilesPathNotFound, "the folder of the file path does not exist");
  }
  struct stat status {};
  if (::stat(folder->canonical.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return file_error(kFilesPathWrongKind, "a step of the file path is not a folder");
  }
  ConfinedPath entry{folder->canonical / path.filename(), false, false};
  if (::lstat(entry.canonical.c_str(), &status) == 0) {
    entry.exists = true;
    entry.is_link = S_ISLNK(status.st_mode);
  } else if (errno != ENOENT) {
    return file_error(kFilesPathUnresolvable, "the file path could not be examined");
  }
  return entry;
}

}  // namespace

FileResult<ConfinedPath> confine_path_to_home(std::string_view requested,
                                              const HomeFolders& folders, bool strict,
                                              FinalLink final_link) {
  FileResult<fs::path> lexical = lexical_path(requested, folders.home);
  if (!lexical) return std::unexpected(lexical.error());
  if (FileStatus allowed = ensure_sensitive_path_allowed_in_home(*lexical, folders, strict);
      !allowed) {
    return std::unexpected(allowed.error());
  }

  FileResult<fs::path> home = real_path(folders.home);
  if (!home) return file_error(kFilesHomeUnavailable, "the home folder could not be resolved");
  FileResult<ConfinedPath> confined = final_link == FinalLink::followed || !lexical->has_filename()
                                          ? canonical_path(*lexical)
                                          : canonical_entry(*lexical);
  if (!confined) return confined;
  if (!path_is_within(confined->canonical, *home)) {
    return file_error(kFilesPathOutsideHome, "the file path lies outside the home folder");
  }
  if (FileStatus allowed = ensure_sensitive_path_allowed_in_home(confined->canonical, folders,
                                                                 strict);
      !allowed) {
    return std::unexpected(allowed.error());
  }
  return confined;
}

}  // namespace vask::execution::files
