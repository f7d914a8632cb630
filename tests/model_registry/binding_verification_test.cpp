#include "model_registry/binding_verification.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vask::model_registry {
namespace {

namespace fs = std::filesystem;

// Digests computed with sha256sum.
constexpr std::string_view kBytes = "tiny model weights\n";
constexpr std::string_view kBytesDigest =
    "9f660517c01039720b9802cc6250f752e95ff4a2563b9f3c4636b8908f8b9a48";
constexpr std::string_view kEmptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(BindingVerificationTest, RegisteredFileMustStillBeTheVerifiedOne) {
  const data::NativeDataError missing =
      data::NativeDataError::make(kLocalModelMissing, kLocalModelMissingDiagnostic);
  const data::NativeDataError changed =
      data::NativeDataError::make(kLocalModelChanged, kLocalModelChangedDiagnostic);
  std::string upper_digest(kBytesDigest);
  std::transform(upper_digest.begin(), upper_digest.end(), upper_digest.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // creates whatever stands at the path
    std::string digest;
    bool built_in;
    std::expected<void, data::NativeDataError> expected;
  };
  const auto write = [](std::string_view bytes) {
    return [bytes](const fs::path& p) { write_file(p, bytes); };
  };
  const auto nothing = [](const fs::path&) {};
  const Case cases[] = {
      {"same file", write(kBytes), std::string(kBytesDigest), false, {}},
      {"link to same file",
       [](const fs::path& p) {
         write_file(p.string() + ".target", kBytes);
         fs::create_symlink(p.string() + ".target", p);
       },
       std::string(kBytesDigest), false, {}},
      {"built in, nothing on disk", nothing, "", true, {}},
      {"missing", nothing, std::string(kBytesDigest), false, std::unexpected(missing)},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + ".gone", p); },
       std::string(kBytesDigest), false, std::unexpected(missing)},
      {"empty file whose digest matches", write(""), std::string(kEmptyDigest), false,
       std::unexpected(changed)},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, std::string(kBytesDigest),
       false, std::unexpected(changed)},
      {"pipe without writer", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
       std::string(kBytesDigest), false, std::unexpected(changed)},
      {"same size, other bytes", write("tiny model weightz\n"), std::string(kBytesDigest), false,
       std::unexpected(changed)},
      {"digest recorded in upper case", write(kBytes), upper_digest, false,
       std::unexpected(changed)},
  };
  for (const Case& c : cases) {
    test_support::TempDir root;
    const fs::path path = root.path() / "picked.gguf";
    c.make(path);
    const LocalModelBinding binding{"local_model_0123456789abcdef01234567", "llama", path,
                                    c.digest, c.built_in};
    EXPECT_EQ(verify_binding(binding), c.expected) << c.name;
  }
  EXPECT_TRUE(verify_binding(built_in_binding()));
}

}  // namespace
}  // namespace vask::model_registry
