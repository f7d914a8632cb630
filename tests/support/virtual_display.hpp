// A private X display for tests that run the window host: an Xvfb server on a display number it
// picks itself, ended with the test.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "foundation/child_process.hpp"

namespace vask::test_support {

class VirtualDisplay {
 public:
  // The running display, or nullopt when Xvfb cannot be started.
  static std::optional<VirtualDisplay> start() {
    foundation::ChildProcessCommand command;
    command.program = "Xvfb";
    command.arguments = {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"};
    auto process = foundation::ChildProcess::start(command);
    if (!process) return std::nullopt;
    auto line = process->read_line(std::chrono::seconds(30));
    if (!line || !line->has_value() || (*line)->empty()) return std::nullopt;
    return VirtualDisplay(std::move(*process), ":" + **line);
  }

  // The value of DISPLAY that reaches it (":N").
  const std::string& name() const { return name_; }

 private:
  VirtualDisplay(foundation::ChildProcess process, std::string name)
      : process_(std::move(process)), name_(std::move(name)) {}

  foundation::ChildProcess process_;
  std::string name_;
};

}  // namespace vask::test_support
