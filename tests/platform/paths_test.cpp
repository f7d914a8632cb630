#include "platform/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "platform/app_identity.hpp"
#include "platform/keychain.hpp"
#include "support/temp_dir.hpp"

namespace vask::platform {
namespace {

namespace fs = std::filesystem;
using Variables = std::map<std::string, std::string, std::less<>>;

const std::string kId(kBundleIdentifier);

struct UserPathsCase {
  std::string name;
  Variables variables;
  AppPaths expected;
};

TEST(ResolveAppPaths, FollowsXdgVariablesAndTheirDefaults) {
  const std::vector<UserPathsCase> cases = {
      {"every variable set",
       {{"HOME", "/home/ada"},
        {"XDG_DATA_HOME", "/xdg/data"},
        {"XDG_CACHE_HOME", "/xdg/cache"},
        {"XDG_STATE_HOME", "/xdg/state/"},
        {"XDG_CONFIG_HOME", "/xdg/config-missing"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"TMPDIR", "/var/tmp/ada"}},
       {"/xdg/data/" + kId, "/xdg/cache/" + kId, "/xdg/state/" + kId + "/logs",
        "/xdg/data/vask-keychain", "/run/user/1000/" + kId, "/home/ada/Downloads", "/var/tmp/ada",
        false}},
      {"only HOME",
       {{"HOME", "/home/ada"}},
       {"/home/ada/.local/share/" + kId, "/home/ada/.cache/" + kId,
        "/home/ada/.local/state/" + kId + "/logs", "/home/ada/.local/share/vask-keychain",
        "/home/ada/.cache/" + kId + "/runtime", "/home/ada/Downloads", "/tmp", false}},
      {"empty and relative values are ignored",
       {{"HOME", "/home/ada"},
        {"XDG_DATA_HOME", ""},
        {"XDG_CACHE_HOME", "relative/cache"},
        {"XDG_RUNTIME_DIR", ""},
        {"TMPDIR", "tmp"},
        {std::string(kIsolatedDataRootVariable), ""}},
       {"/home/ada/.local/share/" + kId, "/home/ada/.cache/" + kId,
        "/home/ada/.local/state/" + kId + "/logs", "/home/ada/.local/share/vask-keychain",
        "/home/ada/.cache/" + kId + "/runtime", "/home/ada/Downloads", "/tmp", false}},
  };
  for (const UserPathsCase& test : cases) {
    SCOPED_TRACE(test.name);
    foundation::Result<AppPaths> paths = resolve_app_paths(Environment(test.variables));
    ASSERT_TRUE(paths.has_value()) << paths.error().message;
    EXPECT_EQ(paths->data_root, test.expected.data_root);
    EXPECT_EQ(paths->cache_root, test.expected.cache_root);
    EXPECT_EQ(paths->log_dir, test.expected.log_dir);
    EXPECT_EQ(paths->keychain_dir, test.expected.keychain_dir);
    EXPECT_EQ(paths->runtime_dir, test.expected.runtime_dir);
    EXPECT_EQ(paths->downloads_dir, test.expected.downloads_dir);
    EXPECT_EQ(paths->temp_dir, test.expected.temp_dir);
    EXPECT_FALSE(paths->isolated);
  }
}

TEST(ResolveAppPaths, ReadsDownloadsFromTheUserDirsFile) {
  struct Case {
    std::string file_text;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", "/home/ada/Fetched"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n  XDG_DOWNLOAD_DIR = \"/data/dl\"\n",
       "/data/dl"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Quoted \\\"files\\\"\"\n", "/home/ada/Quoted \"files\""},
      {"XDG_DOWNLOAD_DIR=\"$HOME/first\"\nXDG_DOWNLOAD_DIR=\"$HOME/second\"\n", "/home/ada/second"},
      {"#XDG_DOWNLOAD_DIR=\"$HOME/commented\"\n", "/home/ada/Downloads"},
      {"XDG_DOWNLOAD_DIR=$HOME/unquoted\n", "/home/ada/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", "/home/ada/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOMEWARD/dl\"\n", "/home/ada/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/unterminated\n", "/home/ada/Downloads"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.file_text);
    test_support::TempDir config;
    std::ofstream(config.path() / "user-dirs.dirs") << test.file_text;
    foundation::Result<AppPaths> paths = resolve_app_paths(
        Environment({{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", config.path().string()}}));
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(paths->downloads_dir, test.expected);
  }
}

TEST(ResolveUserFolders, ReadsEachXdgUserFolderElseTheHomeDefault) {
  test_support::TempDir config;
  std::ofstream(config.path() / "user-dirs.dirs")
      << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOWNLOAD_DIR=\"/data/dl\"\n"
      << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  const Environment environment(
      {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", config.path().string()},
       {std::string(kIsolatedDataRootVariable), "/isolated"}});
  foundation::Result<UserFolders> folders = resolve_user_folders(environment);
  ASSERT_TRUE(folders.has_value());
  EXPECT_EQ(folders->desktop, "/home/ada/Schreibtisch");
  EXPECT_EQ(folders->documents, "/home/ada/Documents");
  EXPECT_EQ(folders->downloads, "/data/dl");
  EXPECT_EQ(folders->pictures, "/home/ada/Bilder");

  EXPECT_FALSE(resolve_user_folders(Environment(Variables{{"HOME", "relative"}})).has_value());
}

TEST(ResolveAppPaths, WithoutHomeFailsUnlessIsolated) {
  foundation::Result<AppPaths> paths =
      resolve_app_paths(Environment({{"XDG_DATA_HOME", "/xdg/data"}, {"HOME", "relative"}}));
  ASSERT_FALSE(paths.has_value());
  EXPECT_EQ(paths.error().code, "app_paths_unavailable");

  paths = resolve_app_paths(
      Environment({{std::string(kIsolatedDataRootVariable), "/isolated/root/"}}));
  ASSERT_TRUE(paths.has_value());
  EXPECT_TRUE(paths->isolated);
  EXPECT_EQ(paths->data_root, "/isolated/root");
}

// The Secret Service is offered to the Keychain only for the user's own data on a named bus.
TEST(ResolveAppPaths, SessionBusOnlyWhenNamedAndNotIsolated) {
  struct Case {
    Variables variables;
    bool session_bus;
  };
  const std::vector<Case> cases = {
      {{{"HOME", "/home/ada"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}}, true},
      {{{"HOME", "/home/ada"}}, false},
      {{{"HOME", "/home/ada"}, {"DBUS_SESSION_BUS_ADDRESS", ""}}, false},
      {{{"HOME", "/home/ada"}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}}, false},
      {{{"HOME", "/home/ada"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
        {std::string(kIsolatedDataRootVariable), "/work/isolated"}},
       false},
  };
  for (const Case& c : cases) {
    foundation::Result<AppPaths> paths = resolve_app_paths(Environment(c.variables));
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(paths->session_bus, c.session_bus) << c.variables.size();
  }
}

TEST(ResolveAppPaths, IsolatedRootHoldsEveryPath) {
  Environment environment({{"HOME", "/home/ada"},
                           {"XDG_DATA_HOME", "/xdg/data"},
                           {"XDG_RUNTIME_DIR", "/run/user/1000"},
                           {"TMPDIR", "/var/tmp"},
                           {std::string(kIsolatedDataRootVariable), "/work/isolated"}});
  foundation::Result<AppPaths> paths = resolve_app_paths(environment);
  ASSERT_TRUE(paths.has_value());
  EXPECT_TRUE(paths->isolated);
  const fs::path root = "/work/isolated";
  EXPECT_EQ(paths->data_root, root);
  for (const fs::path& inside : {paths->cache_root, paths->log_dir, paths->keychain_dir,
                                 paths->runtime_dir, paths->downloads_dir, paths->temp_dir}) {
    EXPECT_EQ(inside.parent_path(), root) << inside;
  }

  foundation::Result<AppPaths> relative =
      resolve_app_paths(Environment({{std::string(kIsolatedDataRootVariable), "some/root"}}));
  ASSERT_TRUE(relative.has_value());
  EXPECT_TRUE(relative->data_root.is_absolute());
  EXPECT_EQ(relative->data_root, fs::current_path() / "some/root");
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Resolving creates nothing; making the folders and using the Keychain in an isolated root leaves
// nothing outside it.
TEST(ResolveAppPaths, IsolatedRunWritesNothingOutsideTheRoot) {
  test_support::TempDir base;
  const fs::path root = base.path() / "root";
  Environment environment({{"HOME", (base.path() / "home").string()},
                           {"XDG_RUNTIME_DIR", (base.path() / "run").string()},
                           {"TMPDIR", (base.path() / "tmp").string()},
                           {std::string(kIsolatedDataRootVariable), root.string()}});
  foundation::Result<AppPaths> paths = resolve_app_paths(environment);
  ASSERT_TRUE(paths.has_value());
  EXPECT_TRUE(fs::is_empty(base.path()));

  ASSERT_TRUE(ensure_app_directories(*paths).has_value());
  foundation::Result<std::shared_ptr<Keychain>> keychain = open_keychain(*paths);
  ASSERT_TRUE(keychain.has_value()) << keychain.error().message;
  ASSERT_TRUE((*keychain)->set("service", "account", foundation::SecretString("secret")));

  std::vector<fs::path> top_level;
  for (const fs::directory_entry& entry : fs::directory_iterator(base.path())) {
    top_level.push_back(entry.path());
  }
  EXPECT_EQ(top_level, std::vector<fs::path>{root});
  for (const fs::path* folder : {&paths->data_root, &paths->cache_root, &paths->log_dir,
                                 &paths->keychain_dir, &paths->runtime_dir}) {
    EXPECT_EQ(mode_of(*folder), 0700u) << *folder;
  }
  EXPECT_TRUE(fs::exists(root / "keychain-backend"));
}

}  // namespace
}  // namespace vask::platform
