#include "foundation/private_files.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "foundation/unique_fd.hpp"

namespace vask::foundation {
namespace {

constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateDirectoryMode = 0700;
constexpr int kTemporaryNameAttempts = 16;

std::atomic<int> injected_write_fault{0};  // see ScopedWriteFault

std::string describe_errno(int error) { return std::strerror(error); }

std::string random_suffix() {
  std::array<unsigned char, 8> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;  // O_EXCL still guarantees we never reuse someone else's file; fall back to the pid.
    }
    filled += static_cast<std::size_t>(got);
  }
  std::string text;
  for (unsigned char byte : bytes) text += fmt::format("{:02x}", byte);
  return fmt::format("{}-{}", ::getpid(), text);
}

// Writes all of `bytes`, retrying short writes and interruptions. Returns 0 or the errno.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int sync_directory(const std::filesystem::path& directory) {
  UniqueFd folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return errno;
  if (::fsync(folder.get()) != 0) return errno;
  return folder.close();
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path file_name = path.filename();
  if (file_name.empty() || file_name == "." || file_name == "..") {
    return fail(std::string(kFileWriteFailed),
                fmt::format("cannot write {}: the path names no file", path.string()));
  }
  std::filesystem::path directory = path.parent_path();
  if (directory.empty()) directory = ".";

  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    if (const int fault = injected_write_fault.load(); fault != 0) {
      errno = fault;
      break;
    }
    temporary = directory / fmt::format(".{}.tmp-{}", file_name.string(), random_suffix());
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    return fail(std::string(kFileWriteFailed),
                fmt::format("could not create a temporary file to write {}: {}", path.string(),
                            describe_errno(errno)));
  }

  UniqueFd file(fd);
  int error = 0;
  const char* step = "";
  // The umask may have narrowed the mode further; make it exactly 0600.
  if (::fchmod(fd, kPrivateFileMode) != 0) {
    error = errno, step = "set the mode of";
  } else if ((error = write_all(fd, bytes)) != 0) {
    step = "write";
  } else if (::fsync(fd) != 0) {
    error = errno, step = "sync";
  } else if ((error = file.close()) != 0) {
    step = "close";
  } else if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno, step = "replace";
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
    return fail(std::string(kFileWriteFailed),
                fmt::format("could not {} {}: {}", step, path.string(), describe_errno(error)));
  }

  if (int sync_error = sync_directory(directory); sync_error != 0) {
    return fail(std::string(kFileWriteFailed),
                fmt::format("wrote {} but could not sync its folder: {}", path.string(),
                            describe_errno(sync_error)));
  }
  return {};
}

ScopedWriteFault::ScopedWriteFault(int error) { injected_write_fault.store(error); }

ScopedWriteFault::~ScopedWriteFault() { injected_write_fault.store(0); }

Status ensure_private_directory(const std::filesystem::path& path) {
  if (path.empty()) {
    return fail(std::string(kDirectoryCreateFailed), "cannot create a folder with an empty path");
  }

  // Walk up to the first folder that exists, then create the missing ones from the top down.
  std::vector<std::filesystem::path> missing;
  std::filesystem::path current = path.lexically_normal();
  if (!current.has_filename() && current.has_parent_path()) current = current.parent_path();  // "a/b/"
  struct stat info{};
  while (!current.empty() && ::stat(current.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      return fail(std::string(kDirectoryCreateFailed),
                  fmt::format("could not inspect {}: {}", current.string(), describe_errno(errno)));
    }
    missing.push_back(current);
    std::filesystem::path parent = current.parent_path();
    if (parent == current) break;
    current = parent;
  }

  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), kPrivateDirectoryMode) == 0) {
      // The umask may have taken bits away; a folder of ours is exactly 0700.
      if (::chmod(it->c_str(), kPrivateDirectoryMode) == 0) continue;
    } else if (errno == EEXIST) {
      continue;  // made by someone else meanwhile; the leaf is checked below
    }
    return fail(
        std::string(kDirectoryCreateFailed),
        fmt::format("could not create the folder {}: {}", it->string(), describe_errno(errno)));
  }

  if (::stat(path.c_str(), &info) != 0) {
    return fail(std::string(kDirectoryCreateFailed),
                fmt::format("could not inspect {}: {}", path.string(), describe_errno(errno)));
  }
  if (!S_ISDIR(info.st_mode)) {
    return fail(std::string(kDirectoryCreateFailed),
                fmt::format("{} exists and is not a folder", path.string()));
  }
  if ((info.st_mode & 077) != 0) {
    if (::chmod(path.c_str(), kPrivateDirectoryMode) != 0) {
      return fail(std::string(kDirectoryCreateFailed),
                  fmt::format("could not restrict the folder {} to its owner: {}", path.string(),
                              describe_errno(errno)));
    }
  }
  return {};
}

Result<std::string> read_file_bounded(const std::filesystem::path& path, std::uint64_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      return fail(std::string(kFileNotFound),
                  fmt::format("could not read {}: no such file", path.string()));
    }
    return fail(std::string(kFileReadFailed),
                fmt::format("could not open {}: {}", path.string(), describe_errno(errno)));
  }
  UniqueFd file(fd);

  struct stat info{};
  if (::fstat(fd, &info) != 0) {
    return fail(std::string(kFileReadFailed),
                fmt::format("could not inspect {}: {}", path.string(), describe_errno(errno)));
  }
  const auto too_large = [&] {
    return fail(std::string(kFileTooLarge),
                fmt::format("{} is larger than {} bytes", path.string(), max_bytes));
  };
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > max_bytes) return too_large();

  // The size can change under us (or be unknown, as for /proc files): read until end of file and
  // stop as soon as one byte more than allowed has arrived.
  std::string content;
  if (S_ISREG(info.st_mode)) content.reserve(static_cast<std::size_t>(info.st_size));
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string(kFileReadFailed),
                  fmt::format("could not read {}: {}", path.string(), describe_errno(errno)));
    }
    if (got == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(got));
    if (content.size() > max_bytes) return too_large();
  }
  return content;
}

}  // namespace vask::foundation
