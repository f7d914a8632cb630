#include "foundation/file_digest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vask::foundation {
namespace {

namespace fs = std::filesystem;

// Expected digests were computed with sha256sum over the same bytes.
constexpr char kEmptyDigest[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr char kAbcDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// 200,000 bytes, byte i = i % 251: more than three 64 KiB pieces.
constexpr char kPatternDigest[] = "e24bc62381f1224fbbb74688663f8f9743b9680b193edd666835e97b06e730eb";
// 65,536 bytes of the same pattern: exactly one piece.
constexpr char kOnePieceDigest[] = "4b640d85ab3ba30fd02c9fc9db4a8928f416322ad27022ea58a65aaee68a4df2";

std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(i % 251);
  }
  return bytes;
}

std::string hex(const Sha256Digest& digest) {
  std::string text;
  for (const std::uint8_t byte : digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

class FileDigestTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) const {
    const fs::path path = folder_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  int open_read(const fs::path& path) const { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

  test_support::TempDir folder_;
};

TEST_F(FileDigestTest, FileHexMatchesIndependentDigests) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"empty", "", kEmptyDigest},
      {"abc", "abc", kAbcDigest},
      {"exactly one piece", pattern_bytes(65'536), kOnePieceDigest},
      {"several pieces", pattern_bytes(200'000), kPatternDigest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto digest = sha256_file_hex(write(c.name, c.bytes));
    ASSERT_TRUE(digest.has_value()) << digest.error().message;
    EXPECT_EQ(*digest, c.expected);
  }
}

TEST_F(FileDigestTest, FileHexReportsOpenAndReadFailures) {
  const auto missing = sha256_file_hex(folder_.path() / "missing.bin");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, "file_open_failed");

  const auto folder = sha256_file_hex(folder_.path());
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().code, "file_read_failed");
}

TEST_F(FileDigestTest, BoundedReaderGivesDigestOrNothingAndClosesTheFile) {
  const fs::path file = write("pattern.bin", pattern_bytes(200'000));
  struct Case {
    const char* name;
    std::uint64_t limit;
    const char* expected;  // nullptr: no digest
  };
  const Case cases[] = {
      {"limit above the size", 8'388'608, kPatternDigest},
      {"limit equal to the size", 200'000, kPatternDigest},
      {"limit one byte short", 199'999, nullptr},
      {"limit inside the first piece", 10, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open_read(file);
    ASSERT_GE(fd, 0);
    const auto outcome = sha256_reader_bounded(UniqueFd(fd), c.limit);
    EXPECT_FALSE(is_open(fd));
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    if (c.expected == nullptr) {
      EXPECT_FALSE(outcome->has_value());
    } else {
      ASSERT_TRUE(outcome->has_value());
      EXPECT_EQ(hex(**outcome), c.expected);
    }
  }
}

TEST_F(FileDigestTest, BoundedReaderReportsReadErrorAndClosesTheDescriptor) {
  const int fd = ::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);

  const auto outcome = sha256_reader_bounded(UniqueFd(fd), 1'000);

  EXPECT_FALSE(is_open(fd));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, "file_read_failed");
}

struct stat metadata_of(const fs::path& path) {
  struct stat metadata {};
  EXPECT_EQ(::stat(path.c_str(), &metadata), 0);
  return metadata;
}

TEST_F(FileDigestTest, CacheRereadsAFileOnlyWhenItsIdentityChanged) {
  const std::string original = pattern_bytes(200'000);
  std::string same_size = original;
  same_size[100'000] = 'x';
  const auto rewrite = [&](const fs::path& path) {
    std::ofstream(path, std::ios::binary) << same_size;
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;  // runs between the two digests
    bool reread;
    const char* second;  // the second digest; nullptr: the original's
  };
  const Case cases[] = {
      {"unchanged", [](const fs::path&) {}, false, nullptr},
      {"rewritten, same size, new modification time", rewrite, true, nullptr},
      {"rewritten, same size, modification time set back",
       [&](const fs::path& path) {
         const struct stat before = metadata_of(path);
         rewrite(path);
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       },
       true, nullptr},
      {"another file with the same bytes moved into its place",
       [&](const fs::path& path) {
         const fs::path other = path.string() + ".other";
         std::ofstream(other, std::ios::binary) << original;
         fs::rename(other, path);
       },
       true, kPatternDigest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A clock a day ahead: every file counts as settled.
    const ManualClock clock(unix_time_ms_i64() + 86'400'000);
    FileDigestCache cache(4, clock);
    const fs::path path = write("model.gguf", original);
    ASSERT_EQ(cache.sha256_file_hex(path), kPatternDigest);
    c.change(path);
    const auto second = cache.sha256_file_hex(path);
    ASSERT_TRUE(second.has_value()) << second.error().message;
    EXPECT_EQ(cache.files_read(), c.reread ? 2U : 1U);
    if (c.second != nullptr || !c.reread) {
      EXPECT_EQ(*second, c.second != nullptr ? c.second : kPatternDigest);
    } else {
      EXPECT_EQ(*second, sha256_file_hex(path));
      EXPECT_NE(*second, kPatternDigest);
    }
  }
}

TEST_F(FileDigestTest, CacheKeepsOnlySettledRegularFilesUpToItsCapacity) {
  const ManualClock clock(unix_time_ms_i64() + 86'400'000);
  FileDigestCache cache(2, clock);
  const fs::path first = write("first.gguf", "abc");
  const fs::path second = write("second.gguf", "abc");
  const fs::path third = write("third.gguf", "abc");
  for (const fs::path& path : {first, second, first, third}) {
    ASSERT_EQ(cache.sha256_file_hex(path), kAbcDigest);
  }
  EXPECT_EQ(cache.files_read(), 3U);  // third took the place of second, the least recently used
  ASSERT_EQ(cache.sha256_file_hex(first), kAbcDigest);
  ASSERT_EQ(cache.sha256_file_hex(third), kAbcDigest);
  EXPECT_EQ(cache.files_read(), 3U);
  ASSERT_EQ(cache.sha256_file_hex(second), kAbcDigest);
  EXPECT_EQ(cache.files_read(), 4U);

  // Written just now by the clock's account: a second write in the same tick could keep its
  // identity, so it is read every time.
  const ManualClock now(unix_time_ms_i64());
  FileDigestCache fresh(2, now);
  const fs::path recent = write("recent.gguf", "abc");
  ASSERT_EQ(fresh.sha256_file_hex(recent), kAbcDigest);
  ASSERT_EQ(fresh.sha256_file_hex(recent), kAbcDigest);
  EXPECT_EQ(fresh.files_read(), 2U);
}

TEST_F(FileDigestTest, CacheReportsTheSameErrorsAsTheFileHex) {
  const ManualClock clock(unix_time_ms_i64() + 86'400'000);
  FileDigestCache cache(2, clock);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto missing = cache.sha256_file_hex(folder_.path() / "missing.bin");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, "file_open_failed");
    const auto folder = cache.sha256_file_hex(folder_.path());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().code, "file_read_failed");
  }
  const fs::path path = write("gone.gguf", "abc");
  ASSERT_EQ(cache.sha256_file_hex(path), kAbcDigest);
  fs::remove(path);
  const auto gone = cache.sha256_file_hex(path);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().code, "file_open_failed");
}

}  // namespace
}  // namespace vask::foundation
