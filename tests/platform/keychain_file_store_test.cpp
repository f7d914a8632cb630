#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/keychain.hpp"
#include "support/temp_dir.hpp"

namespace vask::platform {
namespace {

namespace fs = std::filesystem;
using foundation::SecretString;

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files.push_back(entry.path());
  }
  return files;
}

template <class T>
std::optional<KeychainError> error_of(const KeychainResult<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

class KeychainFileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation::Result<std::shared_ptr<Keychain>> opened = open_keychain_file_store(folder_);
    ASSERT_TRUE(opened.has_value());
    keychain_ = *opened;
  }

  std::string read(std::string_view service, std::string_view account) {
    KeychainResult<SecretString> value = keychain_->get(service, account);
    return value ? std::string(value->reveal()) : "<error>";
  }

  test_support::TempDir temp_;
  fs::path folder_ = temp_.path() / "store";
  std::shared_ptr<Keychain> keychain_;
};

TEST_F(KeychainFileStoreTest, KeepsReplacesAndDeletesItems) {
  EXPECT_EQ(error_of(keychain_->get("svc", "acct")), KeychainError::not_found());
  EXPECT_EQ(keychain_->exists("svc", "acct"), false);
  EXPECT_TRUE(keychain_->remove("svc", "acct").has_value());

  ASSERT_TRUE(keychain_->set("svc", "acct", SecretString("first value")));
  ASSERT_TRUE(keychain_->set("svc", "other", SecretString("other value")));
  EXPECT_EQ(read("svc", "acct"), "first value");
  EXPECT_EQ(keychain_->exists("svc", "acct"), true);

  ASSERT_TRUE(keychain_->set("svc", "acct", SecretString("second value")));
  EXPECT_EQ(read("svc", "acct"), "second value");

  ASSERT_TRUE(keychain_->remove("svc", "acct"));
  EXPECT_EQ(error_of(keychain_->get("svc", "acct")), KeychainError::not_found());
  EXPECT_EQ(read("svc", "other"), "other value");
}

// Each (service, account) pair is its own item, even when the texts concatenate alike, and no
// service or account text appears in a file name.
TEST_F(KeychainFileStoreTest, NamesItemsByDigestOfServiceAndAccount) {
  ASSERT_TRUE(keychain_->set("ab", "c", SecretString("one")));
  ASSERT_TRUE(keychain_->set("a", "bc", SecretString("two")));
  ASSERT_TRUE(keychain_->set("../escape", "/etc/passwd", SecretString("three")));
  EXPECT_EQ(read("ab", "c"), "one");
  EXPECT_EQ(read("a", "bc"), "two");
  EXPECT_EQ(read("../escape", "/etc/passwd"), "three");

  std::vector<fs::path> files = files_in(folder_);
  ASSERT_EQ(files.size(), 3u);
  for (const fs::path& file : files) {
    std::string name = file.filename().string();
    EXPECT_EQ(name.size(), 64u + 5u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 64u) << name;
    EXPECT_TRUE(name.ends_with(".item")) << name;
  }
}

TEST_F(KeychainFileStoreTest, FolderAndItemsArePrivate) {
  ASSERT_TRUE(keychain_->set("svc", "set", SecretString("value")));
  ASSERT_TRUE(keychain_->add("svc", "added", SecretString("value")));
  EXPECT_EQ(mode_of(folder_), 0700u);
  std::vector<fs::path> files = files_in(folder_);
  ASSERT_EQ(files.size(), 2u);  // no temporary file is left behind
  for (const fs::path& file : files) EXPECT_EQ(mode_of(file), 0600u) << file;
}

TEST_F(KeychainFileStoreTest, AddIsCreateOnly) {
  ASSERT_TRUE(keychain_->add("svc", "acct", SecretString("original")));
  for (const char* value : {"replacement", "original"}) {
    KeychainResult<void> again = keychain_->add("svc", "acct", SecretString(value));
    ASSERT_FALSE(again.has_value()) << value;
    EXPECT_TRUE(again.error().is_duplicate_item());
    EXPECT_EQ(again.error().status, kErrSecDuplicateItem);
  }
  EXPECT_EQ(read("svc", "acct"), "original");
  EXPECT_EQ(files_in(folder_).size(), 1u);
}

TEST_F(KeychainFileStoreTest, ConcurrentAddsLetExactlyOneWin) {
  constexpr int kWriters = 16;
  std::atomic<int> winners = 0;
  std::atomic<int> winner = -1;
  {
    std::vector<std::jthread> writers;
    for (int i = 0; i < kWriters; ++i) {
      writers.emplace_back([&, i] {
        // Each writer opens its own store, as another process would.
        std::shared_ptr<Keychain> store = *open_keychain_file_store(folder_);
        KeychainResult<void> added =
            store->add("svc", "race", SecretString("value-" + std::to_string(i)));
        if (added) {
          ++winners;
          winner = i;
        } else {
          EXPECT_TRUE(added.error().is_duplicate_item());
        }
      });
    }
  }
  EXPECT_EQ(winners.load(), 1);
  EXPECT_EQ(read("svc", "race"), "value-" + std::to_string(winner.load()));
  EXPECT_EQ(files_in(folder_).size(), 1u);
}

TEST_F(KeychainFileStoreTest, RefusesValuesThatAreNotText) {
  const SecretString invalid(std::string_view("\xff\xfe key", 6));
  EXPECT_EQ(error_of(keychain_->set("svc", "acct", invalid)), KeychainError::encoding_invalid());
  EXPECT_EQ(error_of(keychain_->add("svc", "acct", invalid)), KeychainError::encoding_invalid());
  EXPECT_TRUE(files_in(folder_).empty());

  // A stored value damaged outside the program reads as an encoding failure, not as missing.
  ASSERT_TRUE(keychain_->set("svc", "acct", SecretString("valid")));
  std::vector<fs::path> files = files_in(folder_);
  ASSERT_EQ(files.size(), 1u);
  std::ofstream(files.front(), std::ios::binary | std::ios::trunc) << "\xc0\x80";
  EXPECT_EQ(error_of(keychain_->get("svc", "acct")), KeychainError::encoding_invalid());

  const SecretString too_long(std::string(kMaxKeychainSecretBytes + 1, 'k'));
  EXPECT_EQ(error_of(keychain_->set("svc", "big", too_long)), KeychainError::backend_failed());
}

TEST(OpenKeychain, RecordsTheFirstBackendChoiceAndKeepsIt) {
  test_support::TempDir temp;
  AppPaths paths;
  paths.data_root = temp.path() / "data";
  paths.keychain_dir = temp.path() / "keychain";

  foundation::Result<std::shared_ptr<Keychain>> first = open_keychain(paths);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE((*first)->set("svc", "acct", SecretString("kept")));
  std::ifstream record(paths.data_root / kKeychainBackendFileName);
  std::string recorded((std::istreambuf_iterator<char>(record)), {});
  EXPECT_EQ(recorded, "file\n");
  EXPECT_EQ(mode_of(paths.keychain_dir), 0700u);

  foundation::Result<std::shared_ptr<Keychain>> second = open_keychain(paths);
  ASSERT_TRUE(second.has_value());
  KeychainResult<SecretString> value = (*second)->get("svc", "acct");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->reveal(), "kept");
}

// A data root whose secrets live in a backend this build cannot reach is refused rather than
// silently given an empty store.
TEST(OpenKeychain, RefusesARecordedBackendItCannotUse) {
  for (const char* recorded : {"secret-service\n", "unknown", ""}) {
    SCOPED_TRACE(recorded);
    test_support::TempDir temp;
    AppPaths paths;
    paths.data_root = temp.path();
    paths.keychain_dir = temp.path() / "keychain";
    std::ofstream(paths.data_root / kKeychainBackendFileName) << recorded;

    foundation::Result<std::shared_ptr<Keychain>> opened = open_keychain(paths);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().code, "keychain_backend_unavailable");
    EXPECT_FALSE(fs::exists(paths.keychain_dir));
  }
}

}  // namespace
}  // namespace vask::platform
