#include "execution/files/paths/sensitive_paths.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/app_identity.hpp"

namespace vask::execution::files {
namespace {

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
