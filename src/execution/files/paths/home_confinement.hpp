// Turns a requested path into the canonical path of a file or folder inside the user's home,
// refusing anything that could reach outside it or into a protected folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "execution/files/paths/file_resolution_error.hpp"
#include "execution/files/paths/home_folders.hpp"

namespace vask::execution::files {

inline constexpr std::size_t kMaxFilePathBytes = 4096;
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Whether a symbolic link in the last place of the path is resolved (to read or list what it
// names) or kept as the entry itself (to write, move, trash or delete the name, never its target).
enum class FinalLink { followed, kept };

struct ConfinedPath {
  // Absolute and inside the canonical home; no step is a symbolic link, except the last one
  // when FinalLink::kept and `is_link`.
  std::filesystem::path canonical;
  bool exists = false;   // false: a new entry under an existing canonical folder
  bool is_link = false;  // FinalLink::kept only: the last step is a symbolic link
};

// Resolves `requested`: an absolute path, "~" or "~/..." (the home folder). The text must be valid
// UTF-8 without control characters, at most kMaxFilePathBytes long, with components of at most
// kMaxFileNameBytes and none "." or "..". The sensitive rule (ensure_sensitive_path_allowed_in_home
// with `strict`) runs on the path as written and again on the canonical path. A path that does
// not exist is canonicalised through its longest existing prefix, which must be a folder; the
// canonical path must lie, component by component, inside the canonical home. Touches nothing.
// Errors: kFilesPathInvalid, kFilesPathSensitive, kFilesPathOutsideHome, kFilesPathWrongKind (a
// component of the existing prefix is not a folder), kFilesPathUnresolvable (a dangling or
// looping link, an unreadable folder), kFilesHomeUnavailable (home cannot be canonicalised).
// With FinalLink::kept only the folder holding the last step is canonicalised; it must exist
// (else kFilesPathNotFound) and be a folder (else kFilesPathWrongKind).
FileResult<ConfinedPath> confine_path_to_home(std::string_view requested,
                                              const HomeFolders& folders, bool strict,
                                              FinalLink final_link = FinalLink::followed);

}  // namespace vask::execution::files
