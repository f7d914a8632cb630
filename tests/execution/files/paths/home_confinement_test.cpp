#include "execution/files/paths/home_confinement.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "execution/files/paths/sensitive_paths.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::files {
namespace {

namespace fs = std::filesystem;

// A home with documents, a credential folder, the application's data root, and links that lead
// into the credential folder, out of home, nowhere and round in a loop.
class ConfinementHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = root_.path() / "home";
    fs::create_directories(home_ / "Documents");
    fs::create_directories(home_ / ".ssh");
    fs::create_directories(home_ / ".local/share/app");
    fs::create_directories(root_.path() / "outside");
    std::ofstream(home_ / "Documents/a.txt") << "a";
    std::ofstream(home_ / ".ssh/id") << "key";
    std::ofstream(root_.path() / "outside/secret.txt") << "secret";
    fs::create_directory_symlink(home_ / ".ssh", home_ / "link");
    fs::create_directory_symlink(root_.path() / "outside", home_ / "out");
    fs::create_symlink(root_.path() / "missing", home_ / "dangling");
    fs::create_symlink(home_ / "loop", home_ / "loop");
    folders_.home = home_;
    folders_.private_folders = {home_ / ".local/share/app"};
  }

  test_support::TempDir root_;
  fs::path home_;
  HomeFolders folders_;
};

struct ConfinementCase {
  std::string requested;  // "@" stands for the absolute home folder
  bool strict;
  std::string code;       // empty: accepted
};

TEST_F(ConfinementHome, RefusesEveryPathThatCouldLeaveHomeOrReachAProtectedFolder) {
  const std::string home = home_.string();
  const std::vector<ConfinementCase> cases = {
      {"~/Documents/a.txt", true, ""},
      {"@/Documents/a.txt", true, ""},
      {"~/Documents//new.txt", true, ""},
      {"~", false, ""},
      {"~", true, "files_path_sensitive"},
      {"~/link/id", false, "files_path_sensitive"},
      {"~/link", true, "files_path_sensitive"},
      {"~/.ssh/id", false, "files_path_sensitive"},
      {"~/.local/share/app/db", false, "files_path_sensitive"},
      {"~/.local", true, "files_path_sensitive"},
      {"~/out/secret.txt", false, "files_path_outside_home"},
      {"~/out/new.txt", true, "files_path_outside_home"},
      {"/etc/passwd", false, "files_path_outside_home"},
      {"~/Documents/../.ssh/id", false, "files_path_invalid"},
      {"~/../outside/secret.txt", false, "files_path_invalid"},
      {"~/./Documents", false, "files_path_invalid"},
      {"Documents/a.txt", false, "files_path_invalid"},
      {"~user/a.txt", false, "files_path_invalid"},
      {"", false, "files_path_invalid"},
      {"~/a\x01z", false, "files_path_invalid"},
      {"~/a\xc2\x85z", false, "files_path_invalid"},
      {"~/a\xffz", false, "files_path_invalid"},
      {"~/" + std::string(256, 'x'), false, "files_path_invalid"},
      {"~/" + std::string(255, 'x'), false, ""},
      {"/" + std::string(4096, 'x'), false, "files_path_invalid"},
      {"~/dangling", false, "files_path_unresolvable"},
      {"~/dangling/new.txt", false, "files_path_unresolvable"},
      {"~/loop/new.txt", false, "files_path_unresolvable"},
      {"~/Documents/a.txt/new.txt", false, "files_path_wrong_kind"},
  };
  for (const ConfinementCase& c : cases) {
    std::string requested = c.requested;
    if (requested.starts_with('@')) requested = home + requested.substr(1);
    FileResult<ConfinedPath> confined = confine_path_to_home(requested, folders_, c.strict);
    if (c.code.empty()) {
      EXPECT_TRUE(confined.has_value()) << c.requested << ": " << confined.error().code;
    } else {
      ASSERT_FALSE(confined.has_value()) << c.requested;
      EXPECT_EQ(confined.error().code, c.code) << c.requested;
    }
  }
}

TEST_F(ConfinementHome, ResolvesAnExistingFileAndANewOneThroughItsExistingFolder) {
  const fs::path canonical_home = fs::canonical(home_);

  FileResult<ConfinedPath> existing = confine_path_to_home("~/Documents/a.txt", folders_, true);
  ASSERT_TRUE(existing.has_value());
  EXPECT_EQ(existing->canonical, canonical_home / "Documents/a.txt");
  EXPECT_TRUE(existing->exists);

  FileResult<ConfinedPath> fresh = confine_path_to_home("~/Documents/sub/new.txt", folders_, true);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(fresh->canonical, canonical_home / "Documents/sub/new.txt");
  EXPECT_FALSE(fresh->exists);
}

TEST_F(ConfinementHome, AKeptFinalLinkIsTheEntryItselfAndItsFolderIsStillConfined) {
  const fs::path canonical_home = fs::canonical(home_);
  struct KeptCase {
    std::string requested;
    std::string code;  // empty: accepted
    bool exists;
    bool is_link;
  };
  const std::vector<KeptCase> cases = {
      {"~/link", "", true, true},
      {"~/dangling", "", true, true},
      {"~/Documents/a.txt", "", true, false},
      {"~/Documents/new.txt", "", false, false},
      {"~/link/id", "files_path_sensitive", false, false},
      {"~/out/secret.txt", "files_path_outside_home", false, false},
      {"~/missing/new.txt", "files_path_not_found", false, false},
      {"~/Documents/a.txt/new.txt", "files_path_wrong_kind", false, false},
  };
  for (const KeptCase& c : cases) {
    FileResult<ConfinedPath> confined =
        confine_path_to_home(c.requested, folders_, true, FinalLink::kept);
    if (!c.code.empty()) {
      ASSERT_FALSE(confined.has_value()) << c.requested;
      EXPECT_EQ(confined.error().code, c.code) << c.requested;
      continue;
    }
    ASSERT_TRUE(confined.has_value()) << c.requested << ": " << confined.error().code;
    EXPECT_EQ(confined->canonical, canonical_home / c.requested.substr(2)) << c.requested;
    EXPECT_EQ(confined->exists, c.exists) << c.requested;
    EXPECT_EQ(confined->is_link, c.is_link) << c.requested;
  }
}

TEST_F(ConfinementHome, AHomeReachedThroughALinkConfinesToItsTarget) {
  const fs::path linked_home = root_.path() / "home-link";
  fs::create_directory_symlink(home_, linked_home);
  folders_.home = linked_home;

  FileResult<ConfinedPath> inside = confine_path_to_home("~/Documents/a.txt", folders_, false);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(inside->canonical, fs::canonical(home_) / "Documents/a.txt");

  FileResult<ConfinedPath> credential =
      confine_path_to_home((home_ / ".ssh/id").string(), folders_, false);
  ASSERT_FALSE(credential.has_value());
  EXPECT_EQ(credential.error().code, "files_path_sensitive");
}

}  // namespace
}  // namespace vask::execution::files
