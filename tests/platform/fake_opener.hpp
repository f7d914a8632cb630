// A fake `xdg-open` for tests of the desktop opener and its callers.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace vask::test_support {

// Puts an `xdg-open` script with `body` in a temporary folder placed first on PATH for the test's
// lifetime. The script records its arguments and its pid beside itself.
class FakeOpener {
 public:
  explicit FakeOpener(const std::string& body) {
    const std::filesystem::path script = folder_.path() / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo $$ > \"$(dirname \"$0\")/pid\"\n"
                          << "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                          << body << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    ::setenv("PATH", (folder_.path().string() + ":" + saved_path_.value_or("")).c_str(), 1);
  }
  ~FakeOpener() {
    if (saved_path_) ::setenv("PATH", saved_path_->c_str(), 1);
  }

  std::string arguments() const { return read("arguments"); }
  pid_t pid() const { return static_cast<pid_t>(std::stol(read("pid"))); }

  // A file the script wrote beside itself, or "" when there is none.
  std::string read(const char* name) const {
    std::ifstream in(folder_.path() / name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  TempDir folder_;
  std::optional<std::string> saved_path_;
};

}  // namespace vask::test_support
