#include "internal_memory/runtime/memory_projections.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::internal_memory::runtime {
namespace {

using foundation::Json;

Json record(int index, const std::string& content) {
  return {{"recordId", "memory_" + std::to_string(index)},
          {"scope", "global"},
          {"projectId", nullptr},
          {"content", content},
          {"contentDigest", foundation::sha256_hex(content)},
          {"sourceSessionId", "chat_1"},
          {"sourceTurnId", "turn_1"},
          {"sourceGoalId", "goal_1"},
          {"createdAtMs", 100 - index},
          {"forgottenAtMs", nullptr}};
}

Json read_result(const std::vector<std::string>& contents) {
  Json records = Json::array();
  for (std::size_t i = 0; i < contents.size(); ++i) records.push_back(record(int(i), contents[i]));
  return {{"records", records}, {"resultDigest", std::string(64, 'r')}};
}

TEST(MemoryReadModelProjectionTest, DeliversWithinTheContentBudget) {
  const std::string big(10000, 'm');
  auto projection = memory_read_model_projection(read_result({big, big, big}));
  ASSERT_TRUE(projection.has_value());
  EXPECT_EQ(projection->at("recordCount"), 3);
  EXPECT_EQ(projection->at("deliveredRecordCount"), 2);
  EXPECT_EQ(projection->at("omittedRecordCount"), 1);
  EXPECT_EQ(projection->at("deliveredContentBytes"), 16000);
  EXPECT_EQ(projection->at("truncated"), true);
  EXPECT_EQ(projection->at("resultDigest"), std::string(64, 'r'));
  const Json& records = projection->at("records");
  EXPECT_EQ(records[0].at("content").get<std::string>().size(), 10000u);
  EXPECT_EQ(records[0].at("contentTruncated"), false);
  EXPECT_EQ(records[1].at("content").get<std::string>().size(), 6000u);
  EXPECT_EQ(records[1].at("contentTruncated"), true);
  EXPECT_EQ(records[1].at("sourceContentBytes"), 10000);
  EXPECT_EQ(records[1].at("sourceContentDigest"), foundation::sha256_hex(big));
}

TEST(MemoryReadModelProjectionTest, CutsOnACharacterBoundaryAndRefusesOtherValues) {
  std::string euros;
  for (int i = 0; i < 5334; ++i) euros += "\xE2\x82\xAC";  // 16002 bytes
  auto projection = memory_read_model_projection(read_result({euros}));
  ASSERT_TRUE(projection.has_value());
  EXPECT_EQ(projection->at("deliveredContentBytes"), 15999);
  EXPECT_EQ(projection->at("records")[0].at("content").get<std::string>().size(), 15999u);

  auto small = memory_read_model_projection(read_result({"a", ""}));
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->at("truncated"), false);
  EXPECT_EQ(small->at("deliveredRecordCount"), 2);
  EXPECT_FALSE(memory_read_model_projection(Json{{"records", 1}}).has_value());
}

TEST(BoundedMemoryToolMessageTest, ShrinksTheLastRecordsUntilTheMessageFits) {
  const std::string big(10000, 'm');
  Json message = {{"stepId", "step_1"},
                  {"result", *memory_read_model_projection(read_result({big, big}))}};
  auto bounded = bounded_memory_tool_message(foundation::write_compact_json(message), 16384);
  ASSERT_TRUE(bounded.has_value());
  EXPECT_LE(bounded->size(), 16384u);
  const Json shrunk = foundation::read_json(*bounded).value();
  const Json& result = shrunk.at("result");
  const std::size_t kept = result.at("records").size();
  EXPECT_EQ(result.at("deliveredRecordCount"), kept);
  EXPECT_EQ(result.at("omittedRecordCount"), 2 - kept);
  EXPECT_EQ(result.at("truncated"), true);
  std::uint64_t bytes = 0;
  for (const Json& r : result.at("records")) bytes += r.at("content").get<std::string>().size();
  EXPECT_EQ(result.at("deliveredContentBytes"), bytes);
  EXPECT_EQ(result.at("records").back().at("contentTruncated"), true);
}

TEST(BoundedMemoryToolMessageTest, KeepsAFittingMessageAndRefusesWhatCannotShrink) {
  auto fitting = bounded_memory_tool_message(R"({ "result" : {"recordCount":0,"records":[]} })", 100);
  ASSERT_TRUE(fitting.has_value());
  EXPECT_EQ(*fitting, R"({"result":{"recordCount":0,"records":[]}})");
  EXPECT_FALSE(bounded_memory_tool_message(
      R"({"result":{"recordCount":0,"records":[]},"pad":"xxxxxxxxxxxxxxxxxxxx"})", 30));
  EXPECT_FALSE(bounded_memory_tool_message("not json", 100));
}

}  // namespace
}  // namespace vask::internal_memory::runtime
