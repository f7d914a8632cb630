// A small shell program written into a test folder, to stand in for a program a component
// starts.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vask::test_support {

// Writes "#!/bin/sh" and `body` to `folder`/`name`, executable by the owner; returns its path.
inline std::filesystem::path write_shell_program(const std::filesystem::path& folder,
                                                 std::string_view name, std::string_view body) {
  const std::filesystem::path path = folder / name;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "#!/bin/sh\n" << body << "\n";
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

}  // namespace vask::test_support
