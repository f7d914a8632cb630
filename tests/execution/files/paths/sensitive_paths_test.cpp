#include "execution/files/paths/sensitive_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "execution/files/paths/home_confinement.hpp"
#include "platform/app_identity.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::files {
namespace {

namespace fs = std::filesystem;

struct SensitiveCase {
  std::string path;
  bool allowed_lenient;
  bool allowed_strict;
};

TEST(SensitivePaths, RefusesCredentialEntriesAndWhatHoldsThemInStrictMode) {
  const HomeFolders folders{
      "/home/ada", {"/home/ada/.local/share/app", "/srv/app-cache"}, "/home/ada/.local/share/Trash"};
  const std::vector<SensitiveCase> cases = {
      {"/home/ada/Documents/report.txt", true, true},
      {"/home/ada/.sshx", true, true},
      {"/home/ada/.ssh", false, false},
      {"/home/ada/.ssh/id_ed25519", false, false},
      {"/home/ada/.ssh/", false, false},
      {"/home/ada/Documents/../.ssh/config", false, false},
      {"/home/ada/.config/gcloud/credentials.db", false, false},
      {"/home/ada/.config/chromium/Default/Cookies", false, false},
      {"/home/ada/.local/share/keyrings/login.keyring", false, false},
      {"/home/ada/.netrc", false, false},
      {"/home/ada/.gnupg/private-keys-v1.d/key", false, false},
      {"/home/ada/.password-store/bank.gpg", false, false},
      {"/home/ada/.git-credentials", false, false},
      {"/home/ada/.config/gh/hosts.yml", false, false},
      {"/home/ada/.thunderbird/profile/logins.json", false, false},
      {"/home/ada/.mozilla/firefox/cookies.sqlite", false, false},
      {"/home/ada/.config/google-chrome/Default/Login Data", false, false},
      {"/home/ada/.config/BraveSoftware/Brave-Browser", false, false},
      {"/home/ada/.var/app/org.mozilla.firefox/.mozilla/firefox", false, false},
      {"/home/ada/.var/app/org.mozilla.Thunderbird/.thunderbird", false, false},
      {"/home/ada/.var/app/com.google.Chrome/config/google-chrome/Default", false, false},
      {"/home/ada/.var/app/org.chromium.Chromium/config/chromium", false, false},
      {"/home/ada/.var/app/com.brave.Browser/config/BraveSoftware", false, false},
      {"/home/ada/snap/firefox/common/.mozilla/firefox/profiles.ini", false, false},
      {"/home/ada/snap/thunderbird/common/.thunderbird", false, false},
      {"/home/ada/snap/chromium/common/chromium/Default", false, false},
      {"/home/ada/.var/app/org.gimp.GIMP/config/GIMP", true, true},
      {"/home/ada/.var/app/com.google.Chrome/config/other", true, true},
      {"/home/ada/snap/firefox/common/Downloads", true, true},
      {"/home/ada/snap/firefox/.mozilla", true, true},
      {"/home/ada/.local/share/app/vask.sqlite", false, false},
      {"/srv/app-cache/models", false, false},
      {"/home/ada/.config", true, false},
      {"/home/ada/.config/other-tool", true, true},
      {"/home/ada/.local", true, false},
      {"/home/ada", true, false},
      {"/home", true, false},
  };
  for (const SensitiveCase& c : cases) {
    EXPECT_EQ(ensure_sensitive_path_allowed_in_home(c.path, folders, false).has_value(),
              c.allowed_lenient)
        << c.path;
    FileStatus strict = ensure_sensitive_path_allowed_in_home(c.path, folders, true);
    EXPECT_EQ(strict.has_value(), c.allowed_strict) << c.path;
    if (!strict) {
      EXPECT_EQ(strict.error().code, "files_path_sensitive") << c.path;
    }
  }
}

// A home whose credential folders are links, as dotfile managers make them:
//   .ssh -> dotfiles/ssh, keys -> .ssh, .gnupg -> dotfiles/gnupg,
//   .var/app/org.mozilla.firefox/.mozilla -> ../../../profiles/firefox (a flatpak profile),
//   .var/app/org.gimp.GIMP/config (no browser profile).
class LinkedCredentialHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::canonical(root_.path()) / "home";
    for (const char* folder : {"dotfiles/ssh", "dotfiles/gnupg", "profiles/firefox",
                               ".var/app/org.mozilla.firefox", ".var/app/org.gimp.GIMP/config",
                               "Documents"}) {
      fs::create_directories(home_ / folder);
    }
    std::ofstream(home_ / "dotfiles/ssh/id_rsa") << "key";
    std::ofstream(home_ / "dotfiles/gnupg/trustdb.gpg") << "trust";
    std::ofstream(home_ / "profiles/firefox/logins.json") << "logins";
    fs::create_directory_symlink("dotfiles/ssh", home_ / ".ssh");
    fs::create_directory_symlink(".ssh", home_ / "keys");
    fs::create_directory_symlink("dotfiles/gnupg", home_ / ".gnupg");
    fs::create_directory_symlink("../../../profiles/firefox",
                                 home_ / ".var/app/org.mozilla.firefox/.mozilla");
    folders_.home = home_;
  }

  test_support::TempDir root_;
  fs::path home_;
  HomeFolders folders_;
};

TEST_F(LinkedCredentialHome, ALinkedCredentialFolderIsProtectedWhereverItIsReached) {
  struct LinkedCase {
    std::string requested;
    bool strict;
    std::string code;  // empty: accepted
  };
  const std::vector<LinkedCase> cases = {
      {"~/.ssh/id_rsa", false, "files_path_sensitive"},
      {"~/keys/id_rsa", false, "files_path_sensitive"},
      {"~/dotfiles/ssh/id_rsa", false, "files_path_sensitive"},
      {"~/dotfiles/ssh/new_key", true, "files_path_sensitive"},
      {"~/dotfiles", true, "files_path_sensitive"},
      {"~/dotfiles/gnupg/trustdb.gpg", false, "files_path_sensitive"},
      {"~/profiles/firefox/logins.json", false, "files_path_sensitive"},
      {"~/.var/app/org.mozilla.firefox", true, "files_path_sensitive"},
      {"~/.var/app", true, "files_path_sensitive"},
      {"~/.var/app/org.gimp.GIMP", true, ""},
      {"~/.var/app/org.gimp.GIMP/config", false, ""},
      {"~/Documents", true, ""},
  };
  for (const LinkedCase& c : cases) {
    FileResult<ConfinedPath> confined = confine_path_to_home(c.requested, folders_, c.strict);
    if (c.code.empty()) {
      EXPECT_TRUE(confined.has_value()) << c.requested << ": " << confined.error().message;
    } else {
      ASSERT_FALSE(confined.has_value()) << c.requested;
      EXPECT_EQ(confined.error().code, c.code) << c.requested;
    }
  }
}

TEST(SensitivePaths, RefusesARelativePath) {
  const HomeFolders folders{"/home/ada", {}, {}};
  FileStatus status = ensure_sensitive_path_allowed_in_home("Documents", folders, false);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().code, "files_path_invalid");
}

TEST(HomeFoldersResolve, ProtectsTheApplicationsOwnFolders) {
  const platform::Environment environment(
      std::map<std::string, std::string, std::less<>>{{"HOME", "/home/ada"}});
  FileResult<HomeFolders> folders = HomeFolders::resolve(environment);
  ASSERT_TRUE(folders.has_value());
  EXPECT_EQ(folders->home, "/home/ada");

  const std::string id(platform::kBundleIdentifier);
  for (const std::string& path : std::vector<std::string>{
           "/home/ada/.local/share/" + id + "/vask.sqlite",
           "/home/ada/.local/share/vask-keychain/k",
        "/home/ada/.cache/" + id + "/x", "/home/ada/.local/state/" + id + "/other"}) {
    EXPECT_FALSE(ensure_sensitive_path_allowed_in_home(path, *folders, false).has_value()) << path;
  }
  EXPECT_TRUE(
      ensure_sensitive_path_allowed_in_home("/home/ada/.local/share/other", *folders, false));
}

TEST(HomeFoldersResolve, NeedsAHome) {
  FileResult<HomeFolders> folders = HomeFolders::resolve(platform::Environment());
  ASSERT_FALSE(folders.has_value());
  EXPECT_EQ(folders.error().code, "files_home_unavailable");
}

}  // namespace
}  // namespace vask::execution::files
