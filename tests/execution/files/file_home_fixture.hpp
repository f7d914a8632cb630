// A temporary home for the file capabilities: documents, a credential folder, the application's
// data root and Keychain store inside it, and a folder outside home holding a secret.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "execution/files/file_effect_context.hpp"
#include "execution/files/paths/home_folders.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::files::testing {

class FileHome {
 public:
  FileHome() {
    home_ = std::filesystem::canonical(root_.path()) / "home";
    std::filesystem::create_directories(home_ / "Documents/Reports");
    std::filesystem::create_directories(home_ / ".ssh");
    std::filesystem::create_directories(data_root());
    std::filesystem::create_directories(keychain_dir());
    std::filesystem::create_directories(outside());
    write(home_ / "Documents/notes.txt", "first notes\n");
    write(home_ / ".ssh/id_ed25519", "private key");
    write(outside() / "secret.txt", "outside secret");
    folders_.home = home_;
    folders_.private_folders = {data_root(), keychain_dir()};
  }

  const std::filesystem::path& home() const { return home_; }
  const HomeFolders& folders() const { return folders_; }
  std::filesystem::path data_root() const { return home_ / ".local/share/app"; }
  std::filesystem::path keychain_dir() const { return home_ / ".local/share/vask-keychain"; }
  std::filesystem::path outside() const { return root_.path() / "outside"; }
  // Where the effect journal lives in tests: outside home, so listings of home never see it.
  std::filesystem::path journal_root() const { return root_.path() / "journal"; }

  static void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  test_support::TempDir root_;
  std::filesystem::path home_;
  HomeFolders folders_;
};

inline resolver::FileEffectContext file_context(const std::string& key = "turn-1/action-0") {
  return resolver::FileEffectContext::create("turn-1", "action-0", key).value();
}

}  // namespace vask::execution::files::testing
