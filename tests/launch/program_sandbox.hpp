// Runs the built programs (vask, vask-invoke) as child processes in a sealed setting: an isolated
// data root, and a home folder that every XDG variable and TMPDIR point into, so that a test can
// check that nothing was written outside the data root.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/child_process.hpp"
#include "support/temp_dir.hpp"

namespace vask::test_support {

class ProgramSandbox {
 public:
  ProgramSandbox() { std::filesystem::create_directory(home()); }

  // Not made here: the program makes it.
  std::filesystem::path data_root() const { return folder_.path() / "data"; }
  std::filesystem::path home() const { return folder_.path() / "home"; }

  // `program` with `arguments`, the data root set and every per-user folder inside home().
  foundation::ChildProcessCommand command(std::string program,
                                          std::vector<std::string> arguments = {}) const {
    foundation::ChildProcessCommand command;
    command.program = std::move(program);
    command.arguments = std::move(arguments);
    const std::string h = home().string();
    command.environment = {{"VASK_ZELK2_ISOLATED_DATA_ROOT", data_root().string()},
                           {"HOME", h},
                           {"XDG_DATA_HOME", h + "/.local/share"},
                           {"XDG_CONFIG_HOME", h + "/.config"},
                           {"XDG_CACHE_HOME", h + "/.cache"},
                           {"XDG_STATE_HOME", h + "/.local/state"},
                           {"XDG_RUNTIME_DIR", h + "/run"},
                           {"TMPDIR", h + "/tmp"}};
    command.removed_environment = {"SPDLOG_LEVEL"};
    return command;
  }

  // Every path under home(), to show what a program wrote there.
  std::vector<std::string> entries_under_home() const {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home())) {
      entries.push_back(entry.path().string());
    }
    return entries;
  }

 private:
  TempDir folder_;
};

// Polls `condition` every 20 ms until it holds (true) or `limit` passes (false).
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The whole file, or "" when it cannot be read.
inline std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of `text`, without their line breaks.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace vask::test_support
