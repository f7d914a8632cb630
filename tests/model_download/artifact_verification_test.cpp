#include "model_download/artifact_verification.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vask::model_supply {
namespace {

namespace fs = std::filesystem;

// Digests computed with sha256sum: "tiny model weights\n" is 19 bytes.
constexpr std::string_view kFixtureManifest = R"({"schemaVersion":1,"artifacts":[
  {"id":"fixture.model","fileName":"fixture-model.gguf",
   "sha256":"9f660517c01039720b9802cc6250f752e95ff4a2563b9f3c4636b8908f8b9a48","byteLength":19},
  {"id":"fixture.unpinned","fileName":"later.gguf","sha256":null,"byteLength":null}]})";
constexpr std::string_view kGoodBytes = "tiny model weights\n";

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(ArtifactVerificationTest, AcceptsOnlyTheExactPinnedFile) {
  const SupplyResult<ModelManifest> manifest = read_model_manifest(kFixtureManifest);
  ASSERT_TRUE(manifest) << manifest.error().message;
  const ModelArtifact model = *manifest->artifact("fixture.model");
  const ModelArtifact unpinned = *manifest->artifact("fixture.unpinned");
  const SupplyResult<ModelArtifact> assistant = artifact(kAssistantModelArtifactId);
  ASSERT_TRUE(assistant) << assistant.error().message;

  struct Case {
    const char* name;
    const ModelArtifact& artifact;
    std::function<void(const fs::path&)> make;  // creates whatever stands at the path
    SupplyResult<VerifiedModelArtifact> expected;
  };
  const auto refused = [](ModelSupplyErrorKind kind, std::string message) {
    return SupplyResult<VerifiedModelArtifact>(supply_failure(kind, std::move(message)));
  };
  const Case cases[] = {
      {"good file", model, [](const fs::path& p) { write_file(p, kGoodBytes); },
       VerifiedModelArtifact{"fixture.model", "fixture-model.gguf",
                             "9f660517c01039720b9802cc6250f752e95ff4a2563b9f3c4636b8908f8b9a48"}},
      {"link to good file", model,
       [](const fs::path& p) {
         write_file(p.string() + ".target", kGoodBytes);
         fs::create_symlink(p.string() + ".target", p);
       },
       VerifiedModelArtifact{"fixture.model", "fixture-model.gguf",
                             "9f660517c01039720b9802cc6250f752e95ff4a2563b9f3c4636b8908f8b9a48"}},
      {"one byte longer", model, [](const fs::path& p) { write_file(p, "tiny model weights\n\n"); },
       refused(ModelSupplyErrorKind::size_mismatch,
               "model artifact `fixture.model` is 20 bytes, expected 19")},
      {"same size, other bytes", model,
       [](const fs::path& p) { write_file(p, "tiny model weightz\n"); },
       refused(ModelSupplyErrorKind::digest_mismatch,
               "model artifact `fixture.model` does not match its pinned SHA-256")},
      {"folder", model, [](const fs::path& p) { fs::create_directory(p); },
       refused(ModelSupplyErrorKind::not_regular_file,
               "model artifact `fixture.model` is not a regular file")},
      {"pipe without writer", model, [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
       refused(ModelSupplyErrorKind::not_regular_file,
               "model artifact `fixture.model` is not a regular file")},
      {"missing", model, [](const fs::path&) {},
       refused(ModelSupplyErrorKind::file_unavailable,
               "model artifact `fixture.model` could not be examined: No such file or directory")},
      {"unpinned fixture artifact", unpinned, [](const fs::path& p) { write_file(p, kGoodBytes); },
       refused(ModelSupplyErrorKind::artifact_unpinned,
               "model artifact `fixture.unpinned` has no pinned size and SHA-256")},
      {"compiled-in assistant artifact", *assistant,
       [](const fs::path& p) { write_file(p, kGoodBytes); },
       refused(ModelSupplyErrorKind::artifact_unpinned,
               "model artifact `assistant.gemma-4-e2b.q4_0` has no pinned size and SHA-256")},
  };
  for (const Case& c : cases) {
    test_support::TempDir root;
    const fs::path path = c.artifact.path_in(model_root(root.path()));
    fs::create_directories(path.parent_path());
    c.make(path);
    EXPECT_EQ(verify_artifact_against(c.artifact, path), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vask::model_supply
