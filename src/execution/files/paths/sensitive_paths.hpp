// The rule that keeps the file tools out of credential folders and the application's own files.
#pragma once

#include <filesystem>

#include "execution/files/paths/file_resolution_error.hpp"
#include "execution/files/paths/home_folders.hpp"

namespace vask::execution::files {

// Refuses `path` when it is one of the sensitive entries of `folders.home` or one of the
// application's private folders, or lies inside one. With `strict` it also refuses a path that
// contains one (the home folder itself, "~/.config", "~/.local"), as a target that a move, trash
// or delete would carry the entry along with. Compared component by component on `path` as
// written (after removing "." and ".." steps) against the entries both as written and as their
// canonical forms, so a home reached through a symbolic link, and the target of an entry that is
// itself a link, are covered too. Reads the file system (links, the folders a "*" step of an
// entry stands for) and changes nothing.
// Errors: kFilesPathInvalid (relative path), kFilesPathSensitive.
FileStatus ensure_sensitive_path_allowed_in_home(const std::filesystem::path& path,
                                                 const HomeFolders& folders, bool strict);

// Whether `inner` equals `outer` or lies below it, compared component by component on the
// lexically normal forms ("/a/bc" is not inside "/a/b").
bool path_is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace vask::execution::files
