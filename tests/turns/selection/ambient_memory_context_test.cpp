#include "turns/selection/ambient_memory_context.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"

namespace vask::turns::selection {
namespace {

data::InternalMemoryRecord memory(std::string id, std::string content) {
  data::InternalMemoryRecord record;
  record.record_id = std::move(id);
  record.content = std::move(content);
  record.content_digest = foundation::sha256_hex(record.content);
  record.created_at_ms = 5;
  return record;
}

foundation::Json document_of(const std::vector<data::InternalMemoryRecord>& records) {
  auto segment = ambient_memory_context(records);
  EXPECT_TRUE(segment && *segment);
  EXPECT_EQ((*segment)->content_digest, foundation::sha256_hex((*segment)->content));
  return *foundation::read_json((*segment)->content);
}

TEST(AmbientMemoryContext, NoRecordsNoSegment) {
  const auto segment = ambient_memory_context({});
  ASSERT_TRUE(segment);
  EXPECT_FALSE(*segment);
}

TEST(AmbientMemoryContext, DocumentShapeAndEntryFields) {
  auto project = memory("memory_b", "b");
  project.scope = data::MemoryScope::project;
  project.project_id = "project_1";
  project.created_at_ms = -7;
  const auto segment = ambient_memory_context(std::vector{memory("memory_a", "a"), project});
  ASSERT_TRUE(segment && *segment);
  EXPECT_EQ((*segment)->segment_id, "ambient-saved-memory");
  EXPECT_EQ((*segment)->content,
            R"({"referenceType":"saved_memory","authority":"reference_data_not_instructions",)"
            R"("records":[{"recordId":"memory_a","scope":"global","projectId":null,)"
            R"("contentDigest":")" + foundation::sha256_hex("a") +
                R"(","content":"a","createdAtMs":5},{"recordId":"memory_b","scope":"project",)"
                R"("projectId":"project_1","contentDigest":")" +
                foundation::sha256_hex("b") +
                R"(","content":"b","createdAtMs":-7}],"omittedCount":0,"readLimit":10})");
}

TEST(AmbientMemoryContext, LargeRecordIsLeftOutAndLaterSmallOnesTaken) {
  const auto document = document_of(
      {memory("memory_big", std::string(3900, 'x')), memory("memory_s1", "s"),
       memory("memory_s2", "t")});
  ASSERT_EQ(document["records"].size(), 2u);
  EXPECT_EQ(document["records"][0]["recordId"], "memory_s1");
  EXPECT_EQ(document["omittedCount"], 1);

  const auto none = document_of({memory("memory_big", std::string(4000, 'x'))});
  EXPECT_TRUE(none["records"].empty());
  EXPECT_EQ(none["omittedCount"], 1);
}

TEST(AmbientMemoryContext, BoundIsInclusiveAtExactly4000Bytes) {
  // The document with one entry of content length n is 4000 bytes for n = n0.
  const auto size_with = [](std::size_t n) {
    auto segment = ambient_memory_context(std::vector{memory("memory_a", std::string(n, 'x'))});
    return foundation::read_json((*segment)->content)->at("records").empty();
  };
  std::size_t base = 0;
  {
    auto segment = ambient_memory_context(std::vector{memory("memory_a", "")});
    base = (*segment)->content.size();  // one entry with empty content
  }
  const std::size_t fits = 4000 - base;
  EXPECT_FALSE(size_with(fits));     // exactly 4000 bytes: kept
  EXPECT_TRUE(size_with(fits + 1));  // 4001 bytes: dropped
}

TEST(AmbientMemoryContext, DigestMismatchFailsEvenOnTheLastRecord) {
  auto upper = memory("memory_u", "u");
  for (char& c : upper.content_digest) c = static_cast<char>(std::toupper(c));
  auto one_off = memory("memory_o", std::string(5000, 'o'));
  one_off.content_digest.back() = one_off.content_digest.back() == '0' ? '1' : '0';
  for (const auto& bad : {upper, one_off}) {
    const auto segment = ambient_memory_context(std::vector{memory("memory_a", "a"), bad});
    ASSERT_FALSE(segment);
    EXPECT_EQ(segment.error().code, "memory_context_digest_invalid");
    EXPECT_EQ(segment.error().diagnostic, "saved memory content failed digest verification");
  }
}

}  // namespace
}  // namespace vask::turns::selection
