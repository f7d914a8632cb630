#include "model_download/model_manifest.hpp"

#include <string>

#include <gtest/gtest.h>

namespace vask::model_supply {
namespace {

constexpr std::string_view kFixtureManifest = R"({"schemaVersion":1,"artifacts":[
  {"id":"fixture.model","fileName":"fixture-model.gguf","url":"https://models.example/f.gguf",
   "sha256":"9f660517c01039720b9802cc6250f752e95ff4a2563b9f3c4636b8908f8b9a48","byteLength":19},
  {"id":"fixture.unpinned","fileName":"later.gguf","sha256":null,"byteLength":null}]})";

TEST(ModelManifestTest, PinnedManifestPlacesTheAssistantAndRouterFilesButPinsNone) {
  const SupplyResult<ModelManifest>& manifest = pinned_manifest();
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(&manifest, &pinned_manifest());
  EXPECT_EQ(read_model_manifest(pinned_manifest_text()), manifest);

  const SupplyResult<ModelArtifact> model = artifact(kAssistantModelArtifactId);
  ASSERT_TRUE(model) << model.error().message;
  EXPECT_EQ(model->path_in(model_root("/data/root")),
            "/data/root/models/gemma-4-e2b-it-qat-q4_0.gguf");
  EXPECT_EQ(model->url, std::nullopt);
  EXPECT_EQ(model->sha256, std::nullopt);
  EXPECT_EQ(model->byte_length, std::nullopt);

  const SupplyResult<ModelArtifact> projector = artifact(kAssistantProjectorArtifactId);
  ASSERT_TRUE(projector) << projector.error().message;
  EXPECT_EQ(projector->file_name, "gemma-4-e2b-it-mmproj.gguf");
  EXPECT_EQ(projector->sha256, std::nullopt);

  // The router's file is fetched and pinned like the assistant's.
  const SupplyResult<ModelArtifact> router = artifact(kRouterModelArtifactId);
  ASSERT_TRUE(router) << router.error().message;
  EXPECT_EQ(router->file_name, "VASK-Qwen3-0.6B-Production-MicroRouter-Q8_0.gguf");
  EXPECT_EQ(router->url, std::nullopt);
  EXPECT_EQ(router->sha256, std::nullopt);

  EXPECT_EQ(artifact("assistant.gemma-4-e2b"),
            SupplyResult<ModelArtifact>(std::unexpected(ModelSupplyError{
                ModelSupplyErrorKind::artifact_unknown,
                "model manifest has no artifact `assistant.gemma-4-e2b`"})));
}

TEST(ModelManifestTest, FixtureManifestStandsInForThePinnedOne) {
  const SupplyResult<ModelManifest> manifest = read_model_manifest(kFixtureManifest);
  ASSERT_TRUE(manifest) << manifest.error().message;

  const SupplyResult<ModelArtifact> pinned = manifest->artifact("fixture.model");
  ASSERT_TRUE(pinned) << pinned.error().message;
  EXPECT_EQ(*pinned, (ModelArtifact{"fixture.model", "fixture-model.gguf",
                                    "https://models.example/f.gguf",
                                    "9f660517c01039720b9802cc6250f752e95ff4a2563b9f3c4636b8908f8b9a48",
                                    19}));

  const SupplyResult<ModelArtifact> unpinned = manifest->artifact("fixture.unpinned");
  ASSERT_TRUE(unpinned) << unpinned.error().message;
  EXPECT_EQ(unpinned->byte_length, std::nullopt);

  const SupplyResult<ModelArtifact> absent = manifest->artifact(kAssistantModelArtifactId);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind, ModelSupplyErrorKind::artifact_unknown);
}

TEST(ModelManifestTest, RefusesManifestsThatCouldMisplaceOrMisverifyAFile) {
  const std::string digest = "\"" + std::string(64, 'a') + "\"";
  struct Case {
    std::string text;
    std::string message;
  };
  const auto one = [](const std::string& entry) {
    return R"({"schemaVersion":1,"artifacts":[)" + entry + "]}";
  };
  const Case cases[] = {
      {"", "model manifest is invalid: unexpected end of input at line 1 column 1"},
      {R"({"schemaVersion":2,"artifacts":[]})",
       "model manifest is invalid: unsupported schema version 2"},
      {R"({"schemaVersion":1})", "model manifest is invalid: missing field `artifacts`"},
      {R"({"schemaVersion":1,"artifacts":[],"signature":"x"})",
       "model manifest is invalid: unknown field `signature`, expected `schemaVersion` or "
       "`artifacts`"},
      {one(R"({"id":"a","fileName":"a.gguf","sha256":null})"),
       "model manifest is invalid: missing field `byteLength`"},
      {one(R"({"id":"a","fileName":"a.gguf","sha256":null,"byteLength":-1})"),
       "model manifest is invalid: invalid value: integer `-1`, expected u64"},
      {one(R"({"id":"","fileName":"a.gguf","sha256":null,"byteLength":null})"),
       "model manifest is invalid: an artifact id is empty"},
      {one(R"({"id":"a","fileName":"a.gguf","sha256":null,"byteLength":null},)"
           R"({"id":"a","fileName":"b.gguf","sha256":null,"byteLength":null})"),
       "model manifest is invalid: artifact `a` is listed twice"},
      {one(R"({"id":"a","fileName":"a.gguf","sha256":null,"byteLength":null},)"
           R"({"id":"b","fileName":"a.gguf","sha256":null,"byteLength":null})"),
       "model manifest is invalid: artifact `b` shares its file name with another artifact"},
      {one(R"({"id":"a","fileName":"../a.gguf","sha256":null,"byteLength":null})"),
       "model manifest is invalid: artifact `a` has a file name that is not a plain file name"},
      {one(R"({"id":"a","fileName":"..","sha256":null,"byteLength":null})"),
       "model manifest is invalid: artifact `a` has a file name that is not a plain file name"},
      {one(R"({"id":"a","fileName":"a\u0000.gguf","sha256":null,"byteLength":null})"),
       "model manifest is invalid: artifact `a` has a file name that is not a plain file name"},
      {one(R"({"id":"a","fileName":"","sha256":null,"byteLength":null})"),
       "model manifest is invalid: artifact `a` has a file name that is not a plain file name"},
      {one(R"({"id":"a","fileName":"a.gguf","sha256":)" + digest + R"(,"byteLength":null})"),
       "model manifest is invalid: artifact `a` pins only one of sha256 and byteLength"},
      {one(R"({"id":"a","fileName":"a.gguf","sha256":")" + std::string(64, 'A') +
           R"(","byteLength":5})"),
       "model manifest is invalid: artifact `a` has a sha256 that is not 64 lower-case hex "
       "digits"},
      {one(R"({"id":"a","fileName":"a.gguf","sha256":")" + std::string(63, 'a') +
           R"(","byteLength":5})"),
       "model manifest is invalid: artifact `a` has a sha256 that is not 64 lower-case hex "
       "digits"},
      {one(R"({"id":"a","fileName":"a.gguf","url":"file:///etc/passwd","sha256":null,)"
           R"("byteLength":null})"),
       "model manifest is invalid: artifact `a` has a URL that is not http or https"},
  };
  for (const Case& c : cases) {
    const SupplyResult<ModelManifest> manifest = read_model_manifest(c.text);
    ASSERT_FALSE(manifest) << c.text;
    EXPECT_EQ(manifest.error(),
              (ModelSupplyError{ModelSupplyErrorKind::manifest_invalid, c.message}))
        << c.text;
  }
}

}  // namespace
}  // namespace vask::model_supply
