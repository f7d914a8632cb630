#include "execution/files/file_requests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/files/file_effect_context.hpp"
#include "foundation/json_reader.hpp"

namespace vask::execution::files {
namespace {

using foundation::Json;

TEST(FileRequests, ReadRequestPrefersTheExactPathAndNeedsOneOfTheTwo) {
  auto both = FileReadRequest::from_json_value(
      Json::parse(R"({"path":"~/a.txt","exactPath":"/home/ada/b.txt"})"));
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(*both, (FileReadRequest{"/home/ada/b.txt", 2'097'152}));

  auto only_path = FileReadRequest::from_json_value(Json::parse(R"({"path":"~/a.txt",
                                                                    "maxBytes":10})"));
  ASSERT_TRUE(only_path.has_value());
  EXPECT_EQ(*only_path, (FileReadRequest{"~/a.txt", 10}));

  for (const char* refused : {R"({"maxBytes":10})", R"({"path":"~/a","mode":"r"})",
                              R"({"path":"~/a","maxBytes":-1})"}) {
    EXPECT_FALSE(FileReadRequest::from_json_value(Json::parse(refused)).has_value()) << refused;
  }
}

TEST(FileRequests, OtherRequestsReadTheirMembersAndRefuseUnknownOnes) {
  auto list =
      foundation::read_json_value<FileListRequest>(Json::parse(R"({"path":"~/Documents"})"));
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->max_entries, 2'000u);

  auto move = foundation::read_json_value<FileMoveRequest>(
      Json::parse(R"({"sourcePath":"~/a","destinationPath":"~/b"})"));
  ASSERT_TRUE(move.has_value());
  EXPECT_EQ(*move, (FileMoveRequest{"~/a", "~/b"}));

  EXPECT_FALSE(foundation::read_json_value<FileWriteRequest>(
                   Json::parse(R"({"path":"~/a","content":"x","append":true})"))
                   .has_value());
  EXPECT_FALSE(foundation::read_json_value<FileTrashRequest>(Json::parse(R"({})")).has_value());
  EXPECT_FALSE(foundation::read_json_value<FileDeletePermanentlyRequest>(
                   Json::parse(R"({"path":"~/a","recursive":true})"))
                   .has_value());
}

TEST(FileEffectContextCreate, RefusesBlankLongOrControlValuesInAnyPosition) {
  const std::vector<std::string> refused = {"", "  \t", std::string(513, 'k'), "turn\x07",
                                            "turn\xc2\x85"};
  for (const std::string& bad : refused) {
    for (int position = 0; position < 3; ++position) {
      std::vector<std::string> values = {"turn-1", "action-0", "turn-1/action-0"};
      values[position] = bad;
      auto context = resolver::FileEffectContext::create(values[0], values[1], values[2]);
      ASSERT_FALSE(context.has_value()) << position;
      EXPECT_EQ(context.error().code, "files_context_invalid");
    }
  }
  auto accepted =
      resolver::FileEffectContext::create(" turn-1 ", std::string(512, 'a'), "turn-1/action-0");
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(accepted->origin_turn_id(), " turn-1 ");
}

}  // namespace
}  // namespace vask::execution::files
