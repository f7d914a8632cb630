// Opening a path through an open folder so that no step of it may be a symbolic link: a folder
// swapped for a link after a path was checked cannot redirect the open. One wrapper over
// openat2 for the file tools, the artifact paths and every other writer that needs it.
#pragma once

#include <sys/types.h>

#include <string>

namespace vask::foundation {

enum class PathConfinement { anywhere, beneath };

// Opens `path` relative to the open folder `folder_fd` (or the working folder for AT_FDCWD)
// with `flags` and O_CLOEXEC, creating with `mode` when `flags` asks for it. No step may be a
// symbolic link or a magic link; with `beneath` no step may leave the folder either. An empty
// path opens the folder itself. Returns the descriptor, or -1 with errno (ELOOP for a link,
// EXDEV for an escape).
int open_without_links(int folder_fd, const std::string& path, int flags, mode_t mode = 0,
                       PathConfinement confinement = PathConfinement::beneath);

}  // namespace vask::foundation
