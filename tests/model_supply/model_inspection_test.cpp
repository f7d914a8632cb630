#include "model_supply/model_inspection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "foundation/file_digest.hpp"
#include "support/gguf_metadata_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::model_supply {
namespace {

TEST(ModelInspection, AGgufFileGivesItsMetadataDigestAndIdentity) {
  test_support::TempDir folder;
  const auto file = folder.path() / "tiny.gguf";
  ASSERT_TRUE(test_support::write_gguf_metadata_file(file, "llama", "  Tiny Llama  "));
  std::filesystem::create_symlink(file, folder.path() / "link.gguf");

  auto inspected = inspect_local_model(folder.path() / "link.gguf", 42);
  ASSERT_TRUE(inspected.has_value()) << inspected.error().text();
  const std::string digest = foundation::sha256_file_hex(file).value();
  struct stat metadata {};
  ASSERT_EQ(::stat(file.c_str(), &metadata), 0);
  EXPECT_EQ(inspected->model_id, "local_model_" + digest.substr(0, 24));
  EXPECT_EQ(inspected->display_name, "Tiny Llama");
  EXPECT_EQ(inspected->architecture, "llama");
  EXPECT_EQ(inspected->canonical_path, std::filesystem::canonical(file));
  EXPECT_EQ(inspected->sha256, digest);
  EXPECT_EQ(inspected->byte_length, static_cast<std::uint64_t>(metadata.st_size));
  EXPECT_EQ(inspected->inode, metadata.st_ino);
  EXPECT_EQ(inspected->modified_nanoseconds, metadata.st_mtim.tv_nsec);
  EXPECT_EQ(inspected->added_at_ms, 42);
  EXPECT_EQ(inspected->verified_at_ms, 42);
}

TEST(ModelInspection, WhatIsNotAReadableGgufModelIsInvalid) {
  test_support::TempDir folder;
  const auto dir = folder.path();
  std::ofstream(dir / "notes.txt") << "just some text";
  std::ofstream(dir / "empty.gguf");
  std::ofstream(dir / "fake.gguf", std::ios::binary) << "GGUF" << std::string(64, '\xff');
  ASSERT_TRUE(test_support::write_gguf_metadata_file(dir / "no-arch.gguf", std::nullopt, "x"));
  std::filesystem::create_directory(dir / "folder.gguf");
  for (const char* name :
       {"notes.txt", "empty.gguf", "fake.gguf", "no-arch.gguf", "folder.gguf", "absent.gguf"}) {
    auto inspected = inspect_local_model(dir / name, 1);
    ASSERT_FALSE(inspected.has_value()) << name;
    EXPECT_EQ(inspected.error().code, kLocalModelInvalid) << name;
    EXPECT_EQ(inspected.error().diagnostic.find(dir.string()), std::string::npos) << name;
  }
}

TEST(ModelInspection, AFileWhoseTensorDataIsCutOffIsInvalid) {
  test_support::TempDir folder;
  const auto whole = folder.path() / "whole.gguf";
  ASSERT_TRUE(test_support::write_gguf_tensor_file(whole, "llama", 4096));
  const std::uintmax_t size = std::filesystem::file_size(whole);
  const std::uintmax_t data_bytes = 4096 * sizeof(float);
  ASSERT_TRUE(inspect_local_model(whole, 1).has_value()) << "the whole file is a model";

  struct Case {
    const char* name;
    std::uintmax_t kept;
  };
  const Case cases[] = {
      {"last byte cut", size - 1},
      {"half the data", size - data_bytes / 2},
      {"no data at all", size - data_bytes},
  };
  for (const Case& c : cases) {
    const auto cut = folder.path() / (std::string(c.name) + ".gguf");
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, c.kept);
    auto inspected = inspect_local_model(cut, 1);
    ASSERT_FALSE(inspected.has_value()) << c.name;
    EXPECT_EQ(inspected.error().code, kLocalModelInvalid) << c.name;
  }
}

TEST(ModelInspection, DisplayNamesAreTrimmedCutOrReplaced) {
  const std::string long_name = std::string(150, 'a') + std::string(20, 'e') + "\xC3\xA9";
  struct Case {
    std::string given;
    std::string expected;
  };
  const Case cases[] = {
      {"  Tiny  ", "Tiny"},
      {"", "Local model"},
      {" \t\n", "Local model"},
      {"bad \xff utf8", "Local model"},
      {std::string(159, 'b') + "\xC3\xA9\xC3\xA9", std::string(159, 'b') + "\xC3\xA9"},
      {long_name, long_name.substr(0, 160)},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_display_name(c.given), c.expected) << c.given;
}

}  // namespace
}  // namespace vask::model_supply
