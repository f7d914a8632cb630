#include "foundation/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "foundation/unique_fd.hpp"

extern char** environ;

namespace vask::foundation {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

constexpr std::size_t kChunkBytes = 64 * 1024;
// Without a pidfd (old kernels, some sandboxes) the child's exit is noticed by looking this often.
constexpr int kExitPollMilliseconds = 10;

std::string describe_errno(int error) { return std::strerror(error); }

Deadline deadline_after(std::optional<std::chrono::milliseconds> limit) {
  if (!limit) return std::nullopt;
  return Clock::now() + *limit;
}

// Milliseconds until the deadline for poll(): -1 without one, 0 once it has passed.
int poll_timeout(const Deadline& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

bool deadline_passed(const Deadline& deadline) { return deadline && Clock::now() >= *deadline; }

int cap_timeout(int timeout, int cap) { return timeout < 0 ? cap : std::min(timeout, cap); }

// A pipe end must not land on 0, 1 or 2 (possible when this process runs with them closed), or the
// child's dup2 onto those numbers would clobber it.
int above_standard_streams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::optional<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  Pipe pipe{UniqueFd(above_standard_streams(fds[0])), UniqueFd(above_standard_streams(fds[1]))};
  if (!pipe.read.valid() || !pipe.write.valid()) return std::nullopt;
  return pipe;
}

// F_GETFL/F_SETFL on a descriptor we just created cannot fail short of a kernel fault.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// write() that cannot raise SIGPIPE in this process: the signal is blocked in this thread for the
// call, and one raised by it is consumed before unblocking. EPIPE is reported through errno.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;

  ssize_t written = ::write(fd, data, size);
  const int error = errno;
  if (written < 0 && error == EPIPE && !already_pending) {
    timespec zero{};
    while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
}

// Keeps the first `limit` bytes of a stream and counts the rest as dropped.
struct BoundedCapture {
  std::size_t limit = 0;
  std::string text;
  bool truncated = false;

  void append(const char* data, std::size_t size) {
    std::size_t room = limit > text.size() ? limit - text.size() : 0;
    text.append(data, std::min(room, size));
    if (size > room) truncated = true;
  }
};

enum class ReadResult { data, would_block, end, failed };

// One read() from a non-blocking pipe into `sink`.
template <class Sink>
ReadResult read_some(int fd, Sink&& sink) {
  std::array<char, kChunkBytes> buffer;
  while (true) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      sink(buffer.data(), static_cast<std::size_t>(got));
      return ReadResult::data;
    }
    if (got == 0) return ReadResult::end;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::would_block;
    return ReadResult::failed;
  }
}

bool contains_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

Result<std::vector<std::string>> build_environment(const ChildProcessCommand& command) {
  std::vector<std::string> entries;
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  const auto removed = [&](std::string_view name) {
    return std::find(command.removed_environment.begin(), command.removed_environment.end(), name) !=
           command.removed_environment.end();
  };
  if (command.inherit_environment) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      if (!removed(name_of(*entry))) entries.emplace_back(*entry);
    }
  }
  for (const auto& [name, value] : command.environment) {
    if (name.empty() || name.find('=') != std::string::npos || contains_nul(name) || contains_nul(value)) {
      return fail(
          std::string(kProcessSpawnFailed),
          fmt::format("could not start {}: an environment variable name or value is malformed",
                      command.program));
    }
    auto same_name = std::find_if(entries.begin(), entries.end(),
                                  [&](const std::string& entry) { return name_of(entry) == name; });
    std::string entry = name + "=" + value;
    if (same_name != entries.end()) {
      *same_name = std::move(entry);
    } else {
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

std::vector<char*> null_terminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// RAII for the two posix_spawn descriptor objects.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

struct SpawnedChild {
  pid_t pid = -1;
  UniqueFd standard_input;   // our write end, non-blocking
  UniqueFd standard_output;  // our read end, non-blocking
  UniqueFd standard_error;   // our read end, non-blocking
  UniqueFd exit_notifier;    // a pidfd, readable once the child has exited; may be absent
};

Result<SpawnedChild> spawn_child(const ChildProcessCommand& command) {
  const auto spawn_failed = [&](std::string_view why) {
    return fail(std::string(kProcessSpawnFailed),
                fmt::format("could not start {}: {}", command.program, why));
  };
  if (command.program.empty() || contains_nul(command.program) ||
      std::any_of(command.arguments.begin(), command.arguments.end(), contains_nul)) {
    return spawn_failed("the program name or an argument is malformed");
  }
  auto environment = build_environment(command);
  if (!environment) return std::unexpected(environment.error());

  std::optional<Pipe> input;
  std::optional<Pipe> output;
  std::optional<Pipe> error;
  SpawnSetup setup;
  int rc = 0;
  if (command.null_device_streams) {
    rc = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (rc == 0) rc = posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", O_WRONLY, 0);
    }
  } else {
    input = make_pipe();
    output = make_pipe();
    error = make_pipe();
    if (!input || !output || !error) return spawn_failed("could not create pipes: " + describe_errno(errno));
    rc = posix_spawn_file_actions_adddup2(&setup.actions, input->read.get(), STDIN_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, output->write.get(), STDOUT_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, error->write.get(), STDERR_FILENO);
  }
  if (rc == 0 && !command.working_directory.empty()) {
    rc = posix_spawn_file_actions_addchdir_np(&setup.actions, command.working_directory.c_str());
  }
  // Descriptors opened by other threads without O_CLOEXEC must not reach the child either.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

  // Own process group (so the whole tree can be killed), no blocked signals and default handling of
  // every signal, whatever this thread had.
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t all_signals;
  sigfillset(&all_signals);
  if (rc == 0) {
    rc = posix_spawnattr_setflags(&setup.attributes,
                                  POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (rc == 0) rc = posix_spawnattr_setpgroup(&setup.attributes, 0);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attributes, &all_signals);
  if (rc != 0) return spawn_failed(describe_errno(rc));

  std::vector<std::string> argument_strings;
  argument_strings.reserve(command.arguments.size() + 1);
  argument_strings.push_back(command.program);
  argument_strings.insert(argument_strings.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv = null_terminated(argument_strings);
  std::vector<char*> envp = null_terminated(*environment);

  pid_t pid = -1;
  const bool has_slash = command.program.find('/') != std::string::npos;
  // posix_spawnp looks the name up in this process's PATH, not in the child's environment.
  rc = has_slash ? posix_spawn(&pid, command.program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                               envp.data())
                 : posix_spawnp(&pid, command.program.c_str(), &setup.actions, &setup.attributes,
                                argv.data(), envp.data());
  if (rc != 0) return spawn_failed(describe_errno(rc));

  SpawnedChild child;
  child.pid = pid;
  if (!command.null_device_streams) {
    child.standard_input = std::move(input->write);
    child.standard_output = std::move(output->read);
    child.standard_error = std::move(error->read);
  }
  // The child cannot be reaped before we wait for it, so its pid cannot be reused meanwhile.
  child.exit_notifier = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!command.null_device_streams) {
    set_nonblocking(child.standard_input.get());
    set_nonblocking(child.standard_output.get());
    set_nonblocking(child.standard_error.get());
  }
  return child;
}

// True once the child has exited; it stays a zombie (not reaped), so its process group id cannot
// be taken by another process while we may still signal the group.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return true;  // nothing left to wait for
  }
  return info.si_pid != 0;
}

void kill_process_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case the child moved itself to another group
}

// Whether a process that is not a zombie belongs to process group `group`, read from /proc.
bool has_live_member(pid_t group) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::FILE* file = std::fopen((entry.path() / "stat").c_str(), "re");
    if (file == nullptr) continue;
    char buffer[1024];
    const std::size_t size = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    const std::string_view stat(buffer, size);
    // "pid (comm) state ppid pgrp ...": comm may hold anything, so read from its last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) continue;
    char state = 0;
    long parent = 0;
    long member_group = 0;
    const std::string rest(stat.substr(close + 1));
    if (std::sscanf(rest.c_str(), " %c %ld %ld", &state, &parent, &member_group) != 3) continue;
    if (member_group == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

ChildExitStatus reap(pid_t pid) {
  int raw = 0;
  pid_t got = -1;
  do {
    got = ::waitpid(pid, &raw, 0);
  } while (got < 0 && errno == EINTR);
  ChildExitStatus status;
  if (got == pid) {
    if (WIFEXITED(raw)) status.exit_code = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) status.terminating_signal = WTERMSIG(raw);
  }
  return status;
}

Error io_failed(std::string_view program, std::string_view what, int error) {
  return Error{std::string(kProcessIoFailed),
               fmt::format("{} of {} failed: {}", what, program, describe_errno(error))};
}

Error timed_out_error(std::string_view program, std::string_view what) {
  return Error{std::string(kProcessTimedOut),
               fmt::format("{} {} did not finish within the time limit", what, program)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// One-shot run

Result<ChildProcessOutcome> run_child_process(const ChildProcessOptions& options, std::stop_token stop) {
  const std::string& program = options.command.program;
  // A caller that has already given up does not get a program started on its behalf.
  if (stop.stop_requested()) {
    ChildProcessOutcome outcome;
    outcome.cancelled = true;
    return outcome;
  }

  // A stop request wakes the poll() below through this counter.
  UniqueFd wake;
  if (stop.stop_possible()) {
    wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid()) return std::unexpected(io_failed(program, "preparing the start", errno));
  }
  const int wake_fd = wake.get();
  auto notify = [wake_fd] {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake_fd, &one, sizeof one);
  };
  std::optional<std::stop_callback<decltype(notify)>> on_stop;
  if (wake.valid()) on_stop.emplace(stop, notify);

  auto spawned = spawn_child(options.command);
  if (!spawned) return std::unexpected(spawned.error());
  SpawnedChild& child = *spawned;

  const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(options.max_output_bytes, SIZE_MAX));
  ChildProcessOutcome outcome;
  BoundedCapture output{limit, {}, false};
  BoundedCapture error{limit, {}, false};
  std::string_view input = options.standard_input;
  if (input.empty()) child.standard_input.reset();

  const Deadline deadline = deadline_after(options.time_limit);
  bool exited = false;
  std::optional<Error> failure;

  while (!failure) {
    if (stop.stop_requested()) {
      outcome.cancelled = true;
      break;
    }
    if (exited && !child.standard_input.valid() && !child.standard_output.valid() && !child.standard_error.valid()) {
      break;
    }
    if (deadline_passed(deadline)) {
      outcome.timed_out = true;
      break;
    }

    enum Slot { kInput, kOutput, kError, kWake, kExit, kSlots };
    std::array<pollfd, kSlots> fds{};
    fds[kInput] = {child.standard_input.get(), POLLOUT, 0};
    fds[kOutput] = {child.standard_output.get(), POLLIN, 0};
    fds[kError] = {child.standard_error.get(), POLLIN, 0};
    fds[kWake] = {wake_fd, POLLIN, 0};
    fds[kExit] = {exited ? -1 : child.exit_notifier.get(), POLLIN, 0};  // poll() skips negative fds
    int timeout = poll_timeout(deadline);
    if (!exited && !child.exit_notifier.valid()) timeout = cap_timeout(timeout, kExitPollMilliseconds);

    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      failure = io_failed(program, "waiting on the pipes", errno);
      break;
    }

    if (fds[kInput].revents != 0) {
      ssize_t written =
          write_without_sigpipe(child.standard_input.get(), input.data(), std::min(input.size(), kChunkBytes));
      if (written >= 0) {
        input.remove_prefix(static_cast<std::size_t>(written));
        if (input.empty()) child.standard_input.reset();
      } else if (errno == EPIPE) {
        child.standard_input.reset();  // the child stopped reading its input; that is its choice
      } else if (errno != EAGAIN && errno != EINTR) {
        failure = io_failed(program, "writing the input", errno);
      }
    }
    const std::pair<int, BoundedCapture*> outputs[] = {{kOutput, &output}, {kError, &error}};
    for (auto [slot, capture] : outputs) {
      if (failure || fds[slot].revents == 0) continue;
      UniqueFd& fd = slot == kOutput ? child.standard_output : child.standard_error;
      ReadResult result = read_some(fd.get(), [capture](const char* data, std::size_t size) {
        capture->append(data, size);
      });
      if (result == ReadResult::end) fd.reset();
      if (result == ReadResult::failed) failure = io_failed(program, "reading the output", errno);
    }
    if (fds[kWake].revents != 0) {
      outcome.cancelled = true;
      break;
    }
    if (!exited && (fds[kExit].revents != 0 || !child.exit_notifier.valid())) exited = has_exited(child.pid);
  }

  if (failure || outcome.timed_out || outcome.cancelled) kill_process_group(child.pid);
  outcome.status = reap(child.pid);
  if (failure) return std::unexpected(*failure);

  outcome.standard_output = std::move(output.text);
  outcome.standard_output_truncated = output.truncated;
  outcome.standard_error = std::move(error.text);
  outcome.standard_error_truncated = error.truncated;
  return outcome;
}

// ---------------------------------------------------------------------------------------------
// Long-lived child

struct ChildProcess::State {
  std::string program;
  SpawnedChild child;
  std::size_t max_output_bytes = 0;
  std::string pending_output;  // stdout read but not yet returned as lines
  BoundedCapture error;
  std::optional<ChildExitStatus> status;  // set once reaped

  // One poll() round over the outputs (and the exit notifier when `watch_exit`), reading whatever
  // is ready. Returns true when something happened, false when the deadline passed first.
  Result<bool> pump(const Deadline& deadline, bool watch_exit) {
    while (true) {
      enum Slot { kOutput, kError, kExit, kSlots };
      std::array<pollfd, kSlots> fds{};
      // A full line buffer stops reading stdout: the child then waits, and nothing is lost.
      const bool room = pending_output.size() < max_output_bytes;
      fds[kOutput] = {room ? child.standard_output.get() : -1, POLLIN, 0};
      fds[kError] = {child.standard_error.get(), POLLIN, 0};
      fds[kExit] = {watch_exit ? child.exit_notifier.get() : -1, POLLIN, 0};
      int timeout = poll_timeout(deadline);
      if (watch_exit && !child.exit_notifier.valid()) timeout = cap_timeout(timeout, kExitPollMilliseconds);

      int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(io_failed(program, "waiting on the pipes", errno));
      }
      if (ready == 0) return !deadline_passed(deadline);  // a capped wait ends early: not a timeout

      if (fds[kOutput].revents != 0) {
        ReadResult result = read_some(child.standard_output.get(), [this](const char* data, std::size_t size) {
          pending_output.append(data, size);
        });
        if (result == ReadResult::end) child.standard_output.reset();
        if (result == ReadResult::failed) return std::unexpected(io_failed(program, "reading the output", errno));
      }
      if (fds[kError].revents != 0) {
        ReadResult result = read_some(child.standard_error.get(), [this](const char* data, std::size_t size) {
          error.append(data, size);
        });
        if (result == ReadResult::end) child.standard_error.reset();
        if (result == ReadResult::failed) return std::unexpected(io_failed(program, "reading the errors", errno));
      }
      return true;
    }
  }

  // Reads what an exited child left in its error pipe without waiting for more (a descendant may
  // still hold the pipe open): a child that wrote and exited between two polls loses nothing.
  void drain_errors() {
    while (child.standard_error.valid()) {
      ReadResult result = read_some(child.standard_error.get(), [this](const char* data, std::size_t size) {
        error.append(data, size);
      });
      if (result == ReadResult::end) child.standard_error.reset();
      if (result != ReadResult::data) return;
    }
  }
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (state_ && !state_->status) kill();
    state_ = std::move(other.state_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (state_ && !state_->status) kill();
}

Result<ChildProcess> ChildProcess::start(const ChildProcessCommand& command, std::uint64_t max_output_bytes) {
  auto spawned = spawn_child(command);
  if (!spawned) return std::unexpected(spawned.error());
  auto state = std::make_unique<State>();
  state->program = command.program;
  state->child = std::move(*spawned);
  state->max_output_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(max_output_bytes, SIZE_MAX));
  state->error.limit = state->max_output_bytes;
  return ChildProcess(std::move(state));
}

pid_t ChildProcess::pid() const { return state_->child.pid; }

Status ChildProcess::write_stdin(std::string_view bytes, std::optional<std::chrono::milliseconds> limit) {
  State& s = *state_;
  const int fd = s.child.standard_input.get();
  if (fd < 0) {
    return fail(std::string(kProcessIoFailed),
                fmt::format("the input of {} is already closed", s.program));
  }
  const Deadline deadline = deadline_after(limit);
  while (!bytes.empty()) {
    ssize_t written = write_without_sigpipe(fd, bytes.data(), std::min(bytes.size(), kChunkBytes));
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return std::unexpected(io_failed(s.program, "writing the input", errno));
    }
    pollfd writable{fd, POLLOUT, 0};
    int ready = ::poll(&writable, 1, poll_timeout(deadline));
    if (ready < 0 && errno != EINTR) return std::unexpected(io_failed(s.program, "waiting on the input", errno));
    if (ready == 0) return std::unexpected(timed_out_error(s.program, "writing the input of"));
  }
  return {};
}

void ChildProcess::close_stdin() { state_->child.standard_input.reset(); }

Result<std::optional<std::string>> ChildProcess::read_line(std::optional<std::chrono::milliseconds> limit) {
  State& s = *state_;
  const Deadline deadline = deadline_after(limit);
  std::size_t searched = 0;
  while (true) {
    std::size_t line_end = s.pending_output.find('\n', searched);
    if (line_end != std::string::npos) {
      std::string line = s.pending_output.substr(0, line_end);
      s.pending_output.erase(0, line_end + 1);
      return line;
    }
    searched = s.pending_output.size();
    if (!s.child.standard_output.valid()) {
      if (s.pending_output.empty()) return std::optional<std::string>();
      return std::optional<std::string>(std::exchange(s.pending_output, {}));
    }
    if (s.pending_output.size() >= s.max_output_bytes) {
      return fail(std::string(kProcessIoFailed),
                  fmt::format("a line of output from {} is longer than {} bytes", s.program,
                              s.max_output_bytes));
    }
    auto progressed = s.pump(deadline, false);
    if (!progressed) return std::unexpected(progressed.error());
    if (!*progressed) return std::unexpected(timed_out_error(s.program, "reading a line from"));
  }
}

Result<ChildExitStatus> ChildProcess::wait(std::optional<std::chrono::milliseconds> limit) {
  State& s = *state_;
  const Deadline deadline = deadline_after(limit);
  while (!s.status) {
    if (has_exited(s.child.pid)) {
      s.status = reap(s.child.pid);
      s.drain_errors();
      break;
    }
    auto progressed = s.pump(deadline, true);
    if (!progressed) return std::unexpected(progressed.error());
    if (!*progressed) return std::unexpected(timed_out_error(s.program, "waiting for"));
  }
  return *s.status;
}

ChildExitStatus ChildProcess::kill() {
  State& s = *state_;
  if (!s.status) {
    kill_process_group(s.child.pid);
    s.status = reap(s.child.pid);
  }
  return *s.status;
}

bool ChildProcess::kill_group_and_wait(std::chrono::milliseconds limit) {
  const pid_t group = state_->child.pid;
  kill();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    ::kill(-group, SIGKILL);  // a descendant that was starting while we looked
    if (!has_live_member(group)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string ChildProcess::standard_error() const { return state_->error.text; }
bool ChildProcess::standard_error_truncated() const { return state_->error.truncated; }

}  // namespace vask::foundation
