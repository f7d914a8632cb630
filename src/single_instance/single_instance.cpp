#include "single_instance/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/thread_name.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::single_instance {
namespace {

constexpr const char* kUnavailable = "single_instance_unavailable";
constexpr std::string_view kActivationMessage = "activate\n";
constexpr std::chrono::milliseconds kRetryInterval{20};

using foundation::UniqueFd;

foundation::Status ensure_private_runtime_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return foundation::fail(kUnavailable, "the runtime folder could not be created");
  }
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return foundation::fail(kUnavailable, "the runtime folder is not a folder");
  }
  if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return foundation::fail(kUnavailable, "the runtime folder belongs to another user or is open to others");
  }
  return {};
}

foundation::Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) {
    return foundation::fail(kUnavailable, "the activation socket path is too long");
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

// Sends the activation to the running instance. False when nothing answers on the socket.
bool hand_over_activation(const sockaddr_un& address) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return false;
  if (!peer_is_same_user(fd.get())) return false;
  return ::send(fd.get(), kActivationMessage.data(), kActivationMessage.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(kActivationMessage.size());
}

// Takes the lock, or hands the activation to its holder; retried while neither works, until
// `window` has passed. True when the lock is ours.
foundation::Result<bool> lock_or_hand_over(int lock, const sockaddr_un& address,
                                           std::chrono::milliseconds window) {
  const auto deadline = std::chrono::steady_clock::now() + window;
  while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    const bool held_elsewhere = errno == EWOULDBLOCK;
    if (held_elsewhere && hand_over_activation(address)) return false;
    if (!held_elsewhere || std::chrono::steady_clock::now() >= deadline) {
      return foundation::fail(kUnavailable,
                              "another instance holds the lock but did not take the activation");
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
  return true;
}

// Reads one bounded activation message; anything else is ignored.
bool read_activation(int fd) {
  char buffer[32];
  std::size_t filled = 0;
  while (filled < sizeof(buffer)) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 2000) <= 0) return false;
    ssize_t n = ::recv(fd, buffer + filled, sizeof(buffer) - filled, 0);
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
    if (std::string_view(buffer, filled).find('\n') != std::string_view::npos) break;
  }
  return std::string_view(buffer, filled) == kActivationMessage;
}

}  // namespace

struct InstanceClaim::State {
  UniqueFd lock;
  UniqueFd listener;
  UniqueFd wake_read;
  UniqueFd wake_write;
  std::filesystem::path socket_path;
  std::jthread thread;
};

InstanceClaim::InstanceClaim(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceClaim::~InstanceClaim() {
  if (!state_) return;
  const char stop = 's';
  [[maybe_unused]] auto ignored = ::write(state_->wake_write.get(), &stop, 1);
  if (state_->thread.joinable()) state_->thread.join();
  ::unlink(state_->socket_path.c_str());
}

foundation::Result<ClaimOutcome> claim_single_instance(const std::filesystem::path& runtime_dir,
                                                       ActivationHandler on_activation,
                                                       std::chrono::milliseconds hand_over_window) {
  if (auto ok = ensure_private_runtime_dir(runtime_dir); !ok) return std::unexpected(ok.error());
  auto address = socket_address(runtime_dir / kSocketFileName);
  if (!address) return std::unexpected(address.error());

  auto state = std::make_unique<InstanceClaim::State>();
  state->socket_path = runtime_dir / kSocketFileName;
  const auto lock_path = runtime_dir / kLockFileName;
  state->lock = UniqueFd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!state->lock.valid()) return foundation::fail(kUnavailable, "the instance lock file could not be opened");

  auto locked = lock_or_hand_over(state->lock.get(), *address, hand_over_window);
  if (!locked) return std::unexpected(locked.error());
  if (!*locked) return ClaimOutcome{HandedOver{}};

  // The lock is ours, so a socket file left behind is stale.
  ::unlink(state->socket_path.c_str());
  state->listener = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!state->listener.valid() ||
      ::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
      ::chmod(state->socket_path.c_str(), 0600) != 0 || ::listen(state->listener.get(), 8) != 0) {
    return foundation::fail(kUnavailable, "the activation socket could not be opened");
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return foundation::fail(kUnavailable, "the activation listener could not start");
  state->wake_read = UniqueFd(wake[0]);
  state->wake_write = UniqueFd(wake[1]);

  const int listener = state->listener.get();
  const int wake_read = state->wake_read.get();
  state->thread = std::jthread([listener, wake_read, handler = std::move(on_activation)] {
    foundation::set_current_thread_name("vask-activation");
    while (true) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {wake_read, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      UniqueFd peer(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer.valid()) continue;
      if (peer_is_same_user(peer.get()) && read_activation(peer.get()) && handler) handler();
    }
  });
  return ClaimOutcome{std::make_unique<InstanceClaim>(std::move(state))};
}

}  // namespace vask::single_instance
