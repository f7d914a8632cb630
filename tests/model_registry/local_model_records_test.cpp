#include "model_registry/local_model_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "model_registry/model_connection_records.hpp"

namespace vask::model_registry {
namespace {

using foundation::read_json_value;
using foundation::write_compact_json;
using foundation::write_json_value;

template <class T>
std::string written(const T& record) {
  return write_compact_json(write_json_value(record));
}

template <class T>
foundation::Result<T> read_text(std::string_view text) {
  const foundation::Result<foundation::Json> json = foundation::read_json(text);
  if (!json) return std::unexpected(json.error());
  return read_json_value<T>(*json);
}

TEST(LocalModelRecordsTest, BuiltInRecordTakesItsLengthFromTheManifestOrZero) {
  EXPECT_EQ(written(built_in_record()),
            R"({"modelId":"gemma-4-e2b-it-qat-q4_0","displayName":"Gemma 4 E2B",)"
            R"("architecture":"Gemma 4","byteLength":0,"state":"missing","isDefault":true,)"
            R"("builtIn":true,"assignmentCount":0,"addedAtMs":0,"verifiedAtMs":0})");

  struct Case {
    const char* artifacts;
    std::uint64_t byte_length;
  };
  const Case cases[] = {
      {R"([{"id":"assistant.gemma-4-e2b.q4_0","fileName":"a.gguf","sha256":")"
       "9f660517c01039720b9802cc6250f752e95ff4a2563b9f3c4636b8908f8b9a48"
       R"(","byteLength":5000000000}])",
       5000000000},
      {R"([{"id":"assistant.gemma-4-e2b.q4_0","fileName":"a.gguf","sha256":null,)"
       R"("byteLength":null}])",
       0},
      {R"([{"id":"assistant.gemma-4-e2b.mmproj","fileName":"p.gguf","sha256":")"
       "9f660517c01039720b9802cc6250f752e95ff4a2563b9f3c4636b8908f8b9a48"
       R"(","byteLength":7}])",
       0},
  };
  for (const Case& c : cases) {
    const auto manifest = model_supply::read_model_manifest(
        std::string(R"({"schemaVersion":1,"artifacts":)") + c.artifacts + "}");
    ASSERT_TRUE(manifest) << manifest.error().message;
    LocalModelRecord expected = built_in_record();
    expected.byte_length = c.byte_length;
    EXPECT_EQ(built_in_record(*manifest), expected) << c.artifacts;
  }
}

TEST(LocalModelRecordsTest, RecordsReadAnyKeyOrderAndWriteTheirOwn) {
  const auto local = read_text<LocalModelRecord>(
      R"({"verifiedAtMs":1700000000500,"addedAtMs":1700000000000,"assignmentCount":3,)"
      R"("builtIn":false,"isDefault":true,"state":"changed","byteLength":4096,)"
      R"("architecture":"llama","displayName":"Mine","modelId":"local_model_0123456789abcdef01234567",)"
      R"("canonicalPath":"/not/part/of/the/record"})");
  ASSERT_TRUE(local) << local.error().message;
  EXPECT_EQ(written(*local),
            R"({"modelId":"local_model_0123456789abcdef01234567","displayName":"Mine",)"
            R"("architecture":"llama","byteLength":4096,"state":"changed","isDefault":true,)"
            R"("builtIn":false,"assignmentCount":3,"addedAtMs":1700000000000,)"
            R"("verifiedAtMs":1700000000500})");

  const auto cloud = read_text<CloudModelConnectionRecord>(
      R"({"verifiedAtMs":2,"createdAtMs":1,"isDefault":true,"assignmentCount":4,)"
      R"("accountDigest":"ab","verifiedModelId":"m-1","providerId":"acme"})");
  ASSERT_TRUE(cloud) << cloud.error().message;
  EXPECT_EQ(written(*cloud),
            R"({"providerId":"acme","verifiedModelId":"m-1","accountDigest":"ab",)"
            R"("assignmentCount":4,"isDefault":true,"createdAtMs":1,"verifiedAtMs":2})");

  EXPECT_EQ(written(ModelDependencySummary{18446744073709551615u, 2, true}),
            R"({"agentCount":18446744073709551615,"chatCount":2,"profileDefault":true})");
}

}  // namespace
}  // namespace vask::model_registry
