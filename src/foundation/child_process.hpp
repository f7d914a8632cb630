// Running other programs: a one-shot call that feeds stdin, captures both outputs with a bound and
// enforces a time limit, and an owner of a long-lived child that talks over its stdin and stdout
// (a sidecar speaking JSON lines). Every child runs in a process group of its own, so killing it
// also kills whatever it started, and it inherits no descriptor of ours besides the three pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/error.hpp"

namespace vask::foundation {

inline constexpr std::string_view kProcessSpawnFailed = "process_spawn_failed";
inline constexpr std::string_view kProcessIoFailed = "process_io_failed";
inline constexpr std::string_view kProcessTimedOut = "process_timed_out";

inline constexpr std::uint64_t kDefaultChildOutputLimit = 1024 * 1024;

// What to start and in which surroundings.
struct ChildProcessCommand {
  // A path (absolute, or relative to working_directory when that is set), or a bare name looked up
  // in this process's PATH.
  std::string program;
  std::vector<std::string> arguments;  // after argv[0], which is `program`

  // true: this process's environment (read at start; hence setenv only before threads start),
  // minus `removed_environment`, plus `environment`.
  // false: exactly `environment`.
  bool inherit_environment = true;
  std::vector<std::pair<std::string, std::string>> environment;  // later entries win
  std::vector<std::string> removed_environment;

  std::filesystem::path working_directory;  // empty: this process's
  // true: stdin, stdout and stderr are the null device instead of pipes (a child whose output
  // nobody reads, so that it can never block on a full pipe).
  bool null_device_streams = false;
};

// How a child ended: exactly one of the two is set (neither when the child never ran, or when
// something else in this process reaped it first).
struct ChildExitStatus {
  std::optional<int> exit_code;           // it exited with this code
  std::optional<int> terminating_signal;  // a signal ended it

  bool succeeded() const { return exit_code == 0; }
  friend bool operator==(const ChildExitStatus&, const ChildExitStatus&) = default;
};

struct ChildProcessOptions {
  ChildProcessCommand command;
  std::string standard_input;  // written in full, then stdin is closed
  std::optional<std::chrono::milliseconds> time_limit;  // none: no limit
  std::uint64_t max_output_bytes = kDefaultChildOutputLimit;  // kept per stream
};

struct ChildProcessOutcome {
  ChildExitStatus status;
  // The first max_output_bytes of each stream; the rest was read and thrown away.
  std::string standard_output;
  std::string standard_error;
  bool standard_output_truncated = false;
  bool standard_error_truncated = false;
  // The time limit passed, or the caller's stop token fired. In both cases the child's process
  // group was killed and the child reaped; `status` then usually shows SIGKILL, and the outputs
  // hold what arrived before.
  bool timed_out = false;
  bool cancelled = false;
};

// Starts the command, writes the input while reading both outputs (so neither side can block the
// other), and returns once the child has exited and its outputs have closed, the time limit has
// passed, or `stop` was requested. A timeout or a cancellation is not an error: see the flags.
// If `stop` is already requested, nothing is started: `cancelled` is set and `status` is empty.
// Note: grandchildren that keep the outputs open hold the call until they exit or the time limit.
// Errors: kProcessSpawnFailed (the program or working folder is missing, not executable, or an
// argument or environment entry is malformed); kProcessIoFailed (a pipe failed; the child is
// then killed and reaped).
Result<ChildProcessOutcome> run_child_process(const ChildProcessOptions& options, std::stop_token stop = {});

// Owns one running child with pipes to its stdin and stdout; its stderr is captured (the first
// max_output_bytes kept) whenever this object waits on the child. The destructor kills the process
// group and reaps the child if it has not been reaped yet.
//
// Threads: write_stdin/close_stdin touch only the input pipe and read_line only the outputs, so one
// thread may write while another reads. kill() may be called from another thread to end a blocked
// read_line or write_stdin. All other calls need exclusive use.
class ChildProcess {
 public:
  // Errors: kProcessSpawnFailed, as for run_child_process.
  static Result<ChildProcess> start(const ChildProcessCommand& command,
                                    std::uint64_t max_output_bytes = kDefaultChildOutputLimit);

  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const;

  // Writes all of `bytes` to the child's stdin.
  // Errors: kProcessTimedOut (the limit passed with bytes still unwritten; some may have been
  // written), kProcessIoFailed (the child closed its stdin, or stdin was already closed).
  Status write_stdin(std::string_view bytes, std::optional<std::chrono::milliseconds> limit = std::nullopt);

  // Closes the child's stdin so that it sees end of input. Idempotent.
  void close_stdin();

  // The next line of stdout without its line break, or nullopt once stdout has ended (a final line
  // without a break is returned first). A line may be at most max_output_bytes long.
  // Errors: kProcessTimedOut (no whole line within the limit; nothing is lost),
  // kProcessIoFailed (a read failed or a line is too long).
  Result<std::optional<std::string>> read_line(std::optional<std::chrono::milliseconds> limit = std::nullopt);

  // Waits for the child to exit and reaps it; afterwards it returns the same status again.
  // Keeps draining stderr meanwhile, and stdout into the line buffer up to max_output_bytes.
  // Error kProcessTimedOut: the child is still running after `limit` (kill it, or wait again).
  Result<ChildExitStatus> wait(std::optional<std::chrono::milliseconds> limit = std::nullopt);

  // Kills the child's process group with SIGKILL and reaps the child, unless it was reaped already.
  // Returns how it ended.
  ChildExitStatus kill();

  // Kills the child's process group, reaps the child and waits until no live process of the group
  // is left (descendants that outlived the child included; zombies count as gone). True when the
  // group is empty within `limit`.
  bool kill_group_and_wait(std::chrono::milliseconds limit);

  // What the child wrote to stderr so far (bounded), and whether some was dropped.
  std::string standard_error() const;
  bool standard_error_truncated() const;

 private:
  struct State;
  explicit ChildProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vask::foundation
