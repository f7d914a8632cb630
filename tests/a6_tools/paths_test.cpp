#include "a6_tools/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/digest.hpp"
#include "support/temp_dir.hpp"

namespace vask::a6_tools::paths {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(A6Paths, CanonicalRootRefusesRelativeMissingLinkedAndFilesystemRoot) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  EXPECT_EQ(canonical_root("relative").error().message(), "root must be an absolute path");
  for (const fs::path& root : {dir.path() / "missing", dir.path() / "link", fs::path("/")}) {
    EXPECT_EQ(canonical_root(root).error().message(),
              "root is not an existing non-symlink directory")
        << root;
  }
  // A path below a link is accepted and comes back resolved.
  fs::create_directory(dir.path() / "real" / "inner");
  EXPECT_EQ(*canonical_root(dir.path() / "link" / "inner"),
            fs::canonical(dir.path() / "real" / "inner"));
}

TEST(A6Paths, SafeRelativeKeepsOnlyPlainNames) {
  EXPECT_EQ(*safe_relative("a//b/"), fs::path("a/b"));
  for (const char* bad : {"", "/abs", "../x.docx", "a/../b", "./a"}) {
    EXPECT_EQ(safe_relative(bad).error().kind, A6PathErrorKind::unsupported_component) << bad;
  }
}

TEST(A6Paths, ResolveNewTargetRefusesExistingEntriesAndLinkedFolders) {
  TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  write_file(root / "taken.docx", "x");
  fs::create_symlink(root / "nowhere", root / "dangling.docx");
  fs::create_directory_symlink("/tmp", root / "out");
  EXPECT_EQ(*resolve_new_target(root, "new.docx"), root / "new.docx");
  EXPECT_EQ(resolve_new_target(root, "taken.docx").error().message(), "target already exists");
  EXPECT_EQ(resolve_new_target(root, "dangling.docx").error().message(), "target already exists");
  EXPECT_EQ(resolve_new_target(root, "out/x.docx").error().message(),
            "path has a symlink or non-directory parent");
}

TEST(A6Paths, CreateExclusiveWritesOnce0600AndReadsBackBound) {
  TempDir dir;
  const fs::path target = fs::canonical(dir.path()) / "report.docx";
  auto identity = create_exclusive(target, "payload");
  ASSERT_TRUE(identity.has_value()) << identity.error().message();
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(identity->byteLength, 7u);
  EXPECT_EQ(*current_identity(target), *identity);
  EXPECT_EQ(*sha256_file_bound(target, *identity), foundation::sha256_hex("payload"));
  EXPECT_EQ(read_bound_file(target, *identity, 6).error().message(),
            "file exceeds the native byte bound");

  EXPECT_EQ(create_exclusive(target, "other").error().message(), "target already exists");
  EXPECT_EQ(read_file(target), "payload");

  write_file(target, "payload!");
  EXPECT_EQ(sha256_file_bound(target, *identity).error().message(), "bound file identity changed");
}

TEST(A6Paths, CreateExclusiveRefusesAFolderSwappedForALink) {
  TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  fs::create_directory(root / "elsewhere");
  fs::create_directory(root / "out");
  const fs::path target = root / "out" / "x.docx";
  // The folder checked at resolution time is replaced by a link before the write.
  fs::remove(root / "out");
  fs::create_directory_symlink(root / "elsewhere", root / "out");
  EXPECT_EQ(create_exclusive(target, "x").error().message(),
            "path has a symlink or non-directory parent");
  EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

TEST(A6Paths, CreateExclusiveRefusesTooLargeAndRelative) {
  TempDir dir;
  const fs::path target = fs::canonical(dir.path()) / "big.xlsx";
  EXPECT_EQ(create_exclusive(target, std::string(kNativeByteBound + 1, 'x')).error().message(),
            "file exceeds the native byte bound");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(create_exclusive("rel.xlsx", "x").error().message(), "path must be absolute");
  EXPECT_EQ(current_identity(dir.path()).error().message(),
            "path is not a regular non-symlink file");
}

}  // namespace
}  // namespace vask::a6_tools::paths
