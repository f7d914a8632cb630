#include "platform/opener.hpp"

#include <string>
#include <utility>

#include "foundation/child_process.hpp"

namespace vask::platform {

foundation::Status open_with_default_application(const std::filesystem::path& path,
                                                 std::chrono::milliseconds deadline) {
  foundation::ChildProcessCommand command;
  command.program = "xdg-open";
  command.arguments = {path.string()};
  auto child = foundation::ChildProcess::start(command);
  if (!child) return foundation::fail(std::string(kOpenerStartFailed), child.error().message);
  // The opener reads nothing: it sees the end of its input at once.
  child->close_stdin();

  auto status = child->wait(deadline);
  if (!status) {
    child->kill();
    if (status.error().code == foundation::kProcessTimedOut) {
      return foundation::fail(std::string(kOpenerDeadlinePassed),
                              "xdg-open did not exit before its deadline");
    }
    return foundation::fail(std::string(kOpenerWaitFailed), std::move(status.error().message));
  }
  if (!status->succeeded()) {
    return foundation::fail(std::string(kOpenerRefused), "xdg-open could not open the file");
  }
  return {};
}

}  // namespace vask::platform
