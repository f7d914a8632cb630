#include "foundation/private_files.hpp"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vask::foundation {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class PrivateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "private-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write_plain(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  std::vector<std::string> names_in(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

TEST_F(PrivateFilesTest, WritesNewFileWithOwnerOnlyMode) {
  const fs::path target = root_ / "state.json";

  ASSERT_TRUE(write_file_atomically(target, "{\"a\":1}"));

  EXPECT_EQ(read(target), "{\"a\":1}");
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST_F(PrivateFilesTest, ReplacesContentAndTightensMode) {
  const fs::path target = root_ / "state.json";
  write_plain(target, "old content that is longer than the new one");
  fs::permissions(target, fs::perms(0644));

  ASSERT_TRUE(write_file_atomically(target, "new"));

  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST_F(PrivateFilesTest, LeavesNoTemporaryFilesBehind) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(write_file_atomically(root_ / "a.txt", std::string(i * 1000, 'x')));
  ASSERT_TRUE(write_file_atomically(root_ / "b.txt", ""));

  EXPECT_EQ(names_in(root_), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(read(root_ / "b.txt"), "");
}

TEST_F(PrivateFilesTest, WritesRelativePathInCurrentFolder) {
  const fs::path previous = fs::current_path();
  fs::current_path(root_);
  auto written = write_file_atomically("relative.txt", "here");
  fs::current_path(previous);

  ASSERT_TRUE(written);
  EXPECT_EQ(read(root_ / "relative.txt"), "here");
}

TEST_F(PrivateFilesTest, RefusesToReplaceFolderAndCleansUp) {
  const fs::path target = root_ / "folder";
  fs::create_directory(target);
  write_plain(target / "inside.txt", "kept");

  auto written = write_file_atomically(target, "data");

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "file_write_failed");
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(read(target / "inside.txt"), "kept");
  EXPECT_EQ(names_in(root_), (std::vector<std::string>{"folder"}));
}

TEST_F(PrivateFilesTest, FailsWhenFolderIsMissing) {
  auto written = write_file_atomically(root_ / "missing" / "file.txt", "data");

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "file_write_failed");
}

TEST_F(PrivateFilesTest, FailedWriteKeepsOldContent) {
  const fs::path target = root_ / "state.json";
  write_plain(target, "old");
  // A file-size limit makes the write itself fail part-way, even for root.
  struct sigaction ignore_signal{};
  ignore_signal.sa_handler = SIG_IGN;
  struct sigaction previous_action{};
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore_signal, &previous_action), 0);
  rlimit previous_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous_limit), 0);
  rlimit small_limit = previous_limit;
  small_limit.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small_limit), 0);

  auto written = write_file_atomically(target, std::string(4096, 'n'));

  ::setrlimit(RLIMIT_FSIZE, &previous_limit);
  ::sigaction(SIGXFSZ, &previous_action, nullptr);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "file_write_failed");
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names_in(root_), (std::vector<std::string>{"state.json"}));
}

TEST_F(PrivateFilesTest, ReadOnlyFolderKeepsOldContent) {
  const fs::path target = root_ / "state.json";
  write_plain(target, "old");

  Status written;
  {
    const ScopedWriteFault read_only_folder(EACCES);  // folder permissions do not stop root
    written = write_file_atomically(target, "new");
  }

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "file_write_failed");
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names_in(root_), (std::vector<std::string>{"state.json"}));
  ASSERT_TRUE(write_file_atomically(target, "new"));  // the fault ends with its scope
  EXPECT_EQ(read(target), "new");
}

TEST_F(PrivateFilesTest, CreatesNestedPrivateFolders) {
  const fs::path leaf = root_ / "a" / "b" / "c";
  const mode_t previous_umask = ::umask(022);

  auto created = ensure_private_directory(leaf);

  ::umask(previous_umask);
  ASSERT_TRUE(created);
  EXPECT_EQ(mode_of(root_ / "a"), 0700u);
  EXPECT_EQ(mode_of(root_ / "a" / "b"), 0700u);
  EXPECT_EQ(mode_of(leaf), 0700u);
}

TEST_F(PrivateFilesTest, TightensExistingLeafButNotItsParent) {
  const fs::path parent = root_ / "shared";
  const fs::path leaf = parent / "mine";
  fs::create_directories(leaf);
  fs::permissions(parent, fs::perms(0755));
  fs::permissions(leaf, fs::perms(0775));

  ASSERT_TRUE(ensure_private_directory(leaf));

  EXPECT_EQ(mode_of(leaf), 0700u);
  EXPECT_EQ(mode_of(parent), 0755u);
}

TEST_F(PrivateFilesTest, KeepsNarrowerExistingMode) {
  const fs::path leaf = root_ / "narrow";
  fs::create_directory(leaf);
  fs::permissions(leaf, fs::perms(0500));

  ASSERT_TRUE(ensure_private_directory(leaf));

  EXPECT_EQ(mode_of(leaf), 0500u);
}

TEST_F(PrivateFilesTest, RefusesFileWhereFolderIsWanted) {
  write_plain(root_ / "file", "x");

  auto leaf_is_file = ensure_private_directory(root_ / "file");
  auto parent_is_file = ensure_private_directory(root_ / "file" / "below");

  ASSERT_FALSE(leaf_is_file);
  EXPECT_EQ(leaf_is_file.error().code, "directory_create_failed");
  ASSERT_FALSE(parent_is_file);
  EXPECT_EQ(parent_is_file.error().code, "directory_create_failed");
}

TEST_F(PrivateFilesTest, AcceptsTrailingSeparator) {
  ASSERT_TRUE(ensure_private_directory((root_ / "with-slash").string() + "/"));
  EXPECT_EQ(mode_of(root_ / "with-slash"), 0700u);
}

TEST_F(PrivateFilesTest, ReadsFileWithinBound) {
  write_plain(root_ / "f", "12345");

  auto exact = read_file_bounded(root_ / "f", 5);
  auto larger = read_file_bounded(root_ / "f", 100);

  ASSERT_TRUE(exact);
  EXPECT_EQ(*exact, "12345");
  ASSERT_TRUE(larger);
  EXPECT_EQ(*larger, "12345");
}

TEST_F(PrivateFilesTest, ReadErrorsHaveTheirCodes) {
  write_plain(root_ / "f", "123456");
  fs::create_directory(root_ / "folder");

  struct Case {
    fs::path path;
    std::uint64_t max_bytes;
    const char* code;
  };
  const Case cases[] = {
      {root_ / "f", 5, "file_too_large"},
      {root_ / "absent", 100, "file_not_found"},
      {root_ / "folder", 100, "file_read_failed"},
  };
  for (const auto& c : cases) {
    auto content = read_file_bounded(c.path, c.max_bytes);
    ASSERT_FALSE(content) << c.path;
    EXPECT_EQ(content.error().code, c.code) << c.path;
  }
}

TEST_F(PrivateFilesTest, BoundsFilesOfUnknownSize) {
  // /proc files report size 0; the bound must still hold while reading.
  auto small = read_file_bounded("/proc/self/status", 10);
  auto whole = read_file_bounded("/proc/self/status", 1 << 20);

  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().code, "file_too_large");
  ASSERT_TRUE(whole);
  EXPECT_NE(whole->find("Pid:"), std::string::npos);
}

}  // namespace
}  // namespace vask::foundation
