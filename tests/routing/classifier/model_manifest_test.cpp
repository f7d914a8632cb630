#include "routing/classifier/model_manifest.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "model_download/model_manifest.hpp"
#include "support/temp_dir.hpp"

namespace vask::routing {
namespace {

const std::string kContent = "tiny router weights";

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

RouterModelManifest manifest_for_content() {
  RouterModelManifest manifest = pinned_router_model_manifest();
  manifest.artifact_bytes = kContent.size();
  manifest.artifact_sha256 = foundation::sha256_hex(kContent);
  return manifest;
}

TEST(RouterModelManifestTest, VerifiesNameThenSizeThenContent) {
  test_support::TempDir dir;
  const RouterModelManifest manifest = manifest_for_content();
  const std::filesystem::path pinned = dir.path() / std::string(kRouterModelFilename);

  struct Case {
    const char* name;
    std::function<std::filesystem::path()> arrange;
    const char* message;  // empty: verifies
  };
  const Case cases[] = {
      {"right file", [&] { write_file(pinned, kContent); return pinned; }, ""},
      {"other name",
       [&] {
         write_file(dir.path() / "router.gguf", kContent);
         return dir.path() / "router.gguf";
       },
       "router model filename does not match the pinned artifact"},
      {"missing", [&] { std::filesystem::remove(pinned); return pinned; },
       "router model artifact is missing"},
      {"folder", [&] { std::filesystem::create_directory(pinned); return pinned; },
       "router model artifact byte length does not match the manifest"},
      {"one byte short",
       [&] {
         std::filesystem::remove(pinned);
         write_file(pinned, kContent.substr(1));
         return pinned;
       },
       "router model artifact byte length does not match the manifest"},
      {"one byte changed",
       [&] {
         std::string changed = kContent;
         changed[0] = 'T';
         write_file(pinned, changed);
         return pinned;
       },
       "router model artifact digest does not match the manifest"},
  };
  for (const Case& test : cases) {
    const auto verified = manifest.verify_artifact(test.arrange());
    if (std::string(test.message).empty()) {
      ASSERT_TRUE(verified) << test.name << ": " << verified.error().message;
      EXPECT_EQ(verified->file_sha256, manifest.artifact_sha256);
      EXPECT_EQ(verified->manifest_digest, manifest.digest().value());
      EXPECT_EQ(verified->file_bytes, kContent.size());
    } else {
      ASSERT_FALSE(verified) << test.name;
      EXPECT_EQ(verified.error().message, test.message) << test.name;
      EXPECT_EQ(verified.error().code, "router_model_manifest_invalid");
    }
  }
}

TEST(RouterModelManifestTest, DigestCoversRuntimeTextsAndSupplyBinding) {
  const RouterModelManifest& manifest = pinned_router_model_manifest();
  const std::string text = manifest.digest_text();
  EXPECT_TRUE(text.starts_with(
      R"({"routerRuntime":{"schemaVersion":2,"modelId":"vask-qwen3-0.6b-production-microrouter-q8_0",)"
      R"("filename":"VASK-Qwen3-0.6B-Production-MicroRouter-Q8_0.gguf","artifactSha256":)"));
  EXPECT_NE(text.find(R"("contextTokens":4608,"maximumOutputTokens":96,"thinkingEnabled":false,)"
                      R"("useMmap":true,"useMlock":false},"routerSystemPrefixSha256":")"),
            std::string::npos);
  const std::string supply =
      R"(,"embeddedSupplyBinding":{"schemaVersion":1,"bundleIdentifier":"ai.pelmar.vask.ktq.zelk2",)"
      R"("modelNamespace":"ai.pelmar.vask.ktq.zelk2.models","modelManifestSha256":")" +
      foundation::sha256_hex(model_supply::pinned_manifest_text()) +
      R"(","signatureContract":"macos_code_signature_v1"}})";
  EXPECT_TRUE(text.ends_with(supply));
  EXPECT_EQ(manifest.digest().value(), foundation::sha256_hex(text));
  EXPECT_EQ(manifest.digest().value(), manifest.digest().value());
  EXPECT_NE(manifest_for_content().digest().value(), manifest.digest().value());
}

}  // namespace
}  // namespace vask::routing
