#include "foundation/open_without_links.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace vask::foundation {

int open_without_links(int folder_fd, const std::string& path, int flags, mode_t mode,
                       PathConfinement confinement) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) how.mode = mode;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  if (confinement == PathConfinement::beneath) how.resolve |= RESOLVE_BENEATH;
  const std::string target = path.empty() ? std::string(".") : path;
  return static_cast<int>(::syscall(SYS_openat2, folder_fd, target.c_str(), &how, sizeof(how)));
}

}  // namespace vask::foundation
