#include "a6_tools/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/digest.hpp"
#include "foundation/open_without_links.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::a6_tools::paths {
namespace {

namespace fs = std::filesystem;
using enum A6PathErrorKind;

std::unexpected<A6PathError> error(A6PathErrorKind kind) {
  return std::unexpected(A6PathError{kind, {}});
}

std::unexpected<A6PathError> io_error(int code) {
  return std::unexpected(A6PathError{io, std::strerror(code)});
}

NativeFileIdentity identity_of(const struct stat& status) {
  return NativeFileIdentity{static_cast<std::uint64_t>(status.st_dev),
                            static_cast<std::uint64_t>(status.st_ino),
                            static_cast<std::uint64_t>(status.st_size),
                            static_cast<std::int64_t>(status.st_mtim.tv_sec),
                            static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

A6PathResult<fs::path> real_path(const fs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return io_error(errno);
  return fs::path(resolved.get());
}

bool is_within(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

}  // namespace

std::string A6PathError::message() const {
  switch (kind) {
    case root_not_absolute: return "root must be an absolute path";
    case path_not_absolute: return "path must be absolute";
    case root_not_directory: return "root is not an existing non-symlink directory";
    case unsupported_component: return "relative path contains an unsupported component";
    case leaves_root: return "path leaves its canonical root";
    case symlink_parent: return "path has a symlink or non-directory parent";
    case target_exists: return "target already exists";
    case not_regular_file: return "path is not a regular non-symlink file";
    case identity_changed: return "bound file identity changed";
    case too_large: return "file exceeds the native byte bound";
    case io: break;
  }
  return "native file I/O failed: " + io_detail;
}

A6PathResult<fs::path> canonical_root(const fs::path& root) {
  if (!root.is_absolute()) return error(root_not_absolute);
  struct stat status {};
  if (::lstat(root.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return error(root_not_directory);
    return io_error(errno);
  }
  if (!S_ISDIR(status.st_mode)) return error(root_not_directory);
  auto canonical = real_path(root);
  if (!canonical) return canonical;
  if (!canonical->has_relative_path()) return error(root_not_directory);
  return canonical;
}

A6PathResult<fs::path> safe_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return error(unsupported_component);
  fs::path rebuilt;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component == "..") return error(unsupported_component);
    // "." is refused at the start; elsewhere it names nothing and is dropped.
    if (component == ".") {
      if (rebuilt.empty()) return error(unsupported_component);
    } else if (!component.empty()) {
      rebuilt /= std::string(component);
    }
    start = end + 1;
  }
  if (rebuilt.empty()) return error(unsupported_component);
  return rebuilt;
}

A6PathResult<fs::path> resolve_new_target(const fs::path& root, std::string_view relative) {
  auto safe = safe_relative(relative);
  if (!safe) return std::unexpected(safe.error());
  fs::path folder = root;
  if (safe->has_parent_path()) {
    struct stat status {};
    const fs::path joined = root / safe->parent_path();
    if (::lstat(joined.c_str(), &status) != 0) return io_error(errno);
    if (S_ISLNK(status.st_mode) || !S_ISDIR(status.st_mode)) return error(symlink_parent);
    auto resolved = real_path(joined);
    if (!resolved) return std::unexpected(resolved.error());
    if (!is_within(root, *resolved)) return error(leaves_root);
    folder = std::move(*resolved);
  }
  const fs::path target = folder / safe->filename();
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0) return error(target_exists);
  if (errno != ENOENT) return io_error(errno);
  return target;
}

A6PathResult<NativeFileIdentity> create_exclusive(const fs::path& target, std::string_view bytes) {
  if (bytes.size() > kNativeByteBound) return error(too_large);
  if (!target.is_absolute()) return error(path_not_absolute);
  if (!target.has_filename() || !target.has_parent_path() ||
      target.parent_path() == target) {
    return error(symlink_parent);
  }
  // The folder is reached with no link on the way, so a folder swapped for a link after the
  // target was resolved cannot redirect the write.
  foundation::UniqueFd folder(foundation::open_without_links(
      AT_FDCWD, target.parent_path().string(), O_RDONLY | O_DIRECTORY, 0,
      foundation::PathConfinement::anywhere));
  if (!folder.valid()) {
    if (errno == ELOOP || errno == ENOTDIR || errno == EXDEV) return error(symlink_parent);
    return io_error(errno);
  }
  const std::string name = target.filename().string();
  foundation::UniqueFd file(::openat(folder.get(), name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) {
    if (errno == EEXIST) return error(target_exists);
    return io_error(errno);
  }
  const auto remove_written = [&](int code) {
    file.reset();
    ::unlinkat(folder.get(), name.c_str(), 0);
    return io_error(code);
  };
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return remove_written(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(file.get()) != 0) return remove_written(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return io_error(errno);
  if (const int closed = file.close(); closed != 0) return io_error(closed);
  if (::fsync(folder.get()) != 0) return io_error(errno);
  return identity_of(status);
}

A6PathResult<NativeFileIdentity> current_identity(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return io_error(errno);
  if (!S_ISREG(status.st_mode)) return error(not_regular_file);
  return identity_of(status);
}

A6PathResult<std::string> read_bound_file(const fs::path& path,
                                          const NativeFileIdentity& identity,
                                          std::uint64_t bound) {
  auto before = current_identity(path);
  if (!before) return std::unexpected(before.error());
  if (*before != identity) return error(identity_changed);
  if (before->byteLength > bound) return error(too_large);
  foundation::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return io_error(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return io_error(errno);
  if (!S_ISREG(status.st_mode) || identity_of(status) != identity) return error(identity_changed);
  // Reads at most bound + 1 bytes, so a file that grew after the check is still refused.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(identity.byteLength) + 1);
  char chunk[65536];
  while (bytes.size() <= bound) {
    const std::uint64_t room = bound + 1 - bytes.size();
    const ssize_t n = ::read(file.get(), chunk, room < sizeof(chunk) ? room : sizeof(chunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  if (bytes.size() > bound) return error(too_large);
  return bytes;
}

A6PathResult<std::string> sha256_file_bound(const fs::path& path,
                                            const NativeFileIdentity& identity) {
  auto bytes = read_bound_file(path, identity, kNativeByteBound);
  if (!bytes) return std::unexpected(bytes.error());
  return foundation::sha256_hex(*bytes);
}

}  // namespace vask::a6_tools::paths
