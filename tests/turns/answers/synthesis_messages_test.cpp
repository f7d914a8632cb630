#include "turns/answers/synthesis_messages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::answers {
namespace {

using data::MessageRole;
using foundation::Json;
using inference::contracts::LocalChatRole;

data::ChatMessageRecord stored(MessageRole role, std::string content) {
  static int next = 0;
  data::ChatMessageRecord message;
  message.message_id = "message_" + std::to_string(++next);
  message.role = role;
  message.content = std::move(content);
  return message;
}

std::vector<std::pair<LocalChatRole, std::string>> shape_of(
    const std::vector<LocalChatMessage>& messages) {
  std::vector<std::pair<LocalChatRole, std::string>> shape;
  for (std::size_t i = 1; i < messages.size(); ++i) {
    shape.emplace_back(messages[i].role, messages[i].content);
  }
  return shape;
}

TEST(SynthesisMessages, StaticPrefixMovesAmbientInstructionsFirst) {
  const Json contract = *foundation::read_json(
      R"({"ambientModInstructions":"Be brief.","contract":"c","context":[)"
      R"({"segmentId":"ambient-mod-instructions","content":"Be brief.","contentDigest":"d"},)"
      R"({"segmentId":"user-profile","content":"p","contentDigest":"e"}],"instructions":["i"]})");
  EXPECT_EQ(static_prefix_contract(contract),
            R"({"ambientModInstructions":"Be brief.","instructions":["i"],"contract":"c",)"
            R"("context":[{"segmentId":"user-profile","content":"p","contentDigest":"e"}]})");
  EXPECT_EQ(static_prefix_contract(
                *foundation::read_json(R"({"ambientModInstructions":"","a":1,"b":2})")),
            R"({"b":2,"a":1})");
}

TEST(SynthesisMessages, HistoryIsFilteredMergedAndStartsWithTheUser) {
  const std::vector<data::ChatMessageRecord> history = {
      stored(MessageRole::assistant, "Hello!"),
      stored(MessageRole::user, "first question"),
      stored(MessageRole::assistant, "<|im_start|>leaked"),
      stored(MessageRole::tool, "tool output"),
      stored(MessageRole::user, "second question"),
      stored(MessageRole::assistant, "answer"),
      stored(MessageRole::user, "unanswered one"),
      stored(MessageRole::user, "unanswered two"),
      stored(MessageRole::user, "latest"),
  };
  const auto messages = synthesis_messages("not json", history, HistoryBudgetMode::fixed_ceiling,
                                           0, 0, false);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].role, LocalChatRole::system);
  EXPECT_EQ(messages[0].content, "not json");
  using Shape = std::vector<std::pair<LocalChatRole, std::string>>;
  EXPECT_EQ(shape_of(messages),
            (Shape{{LocalChatRole::user, "first question\n\nsecond question"},
                   {LocalChatRole::assistant, "answer"},
                   {LocalChatRole::user, "latest"}}));
}

TEST(SynthesisMessages, BudgetsKeepTheNewestBytes) {
  std::vector<data::ChatMessageRecord> history;
  for (int i = 0; i < 40; ++i) {
    history.push_back(stored(i % 2 == 0 ? MessageRole::user : MessageRole::assistant,
                             std::string(100, static_cast<char>('a' + i % 26))));
  }
  const auto many = synthesis_messages("{}", history, HistoryBudgetMode::fixed_ceiling, 0, 0,
                                       false);
  EXPECT_EQ(many.size(), 1u + 16u);  // the 16 newest, oldest of them a user message
  EXPECT_EQ(many[1].role, LocalChatRole::user);

  // A system text over the fixed ceiling leaves one message, cut to its newest 512 bytes.
  const std::string huge_contract = "\"" + std::string(70000, 'x') + "\"";
  const std::vector<data::ChatMessageRecord> long_message = {
      stored(MessageRole::user, std::string(1000, 'o') + std::string(512, 'n'))};
  const auto cut = synthesis_messages(huge_contract, long_message,
                                      HistoryBudgetMode::fixed_ceiling, 0, 0, false);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[1].content, std::string(512, 'n'));

  // 8,192 tokens less 1,024 reserved: T = 3 x 6,912 - system bytes; a 20,000-byte message is cut
  // to P = 16,384 bytes.
  const std::vector<data::ChatMessageRecord> big = {
      stored(MessageRole::user, std::string(20000, 'b'))};
  const auto sized =
      synthesis_messages("{}", big, HistoryBudgetMode::context_size, 8192, 1024, false);
  EXPECT_EQ(sized[1].content.size(), 16384u);
}

TEST(SynthesisMessages, WorkPlanConversationMovesIntoMessages) {
  const Json contract = {
      {"contract", "vask.model_work_plan.v1"},
      {"originalUserRequest", "plan it"},
      {"recentConversation",
       {{{"role", "assistant"}, {"content", "Hi there"}},
        {{"role", "user"}, {"content", "earlier"}},
        {{"role", "assistant"}, {"content", "sure"}},
        {{"role", "user"}, {"content", "plan it"}}}},
      {"instructions", {"x"}}};
  const auto messages =
      task_synthesis_messages(foundation::write_compact_json(contract), "Make the plan.");
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[1].content, "earlier");
  EXPECT_EQ(messages[2].content, "sure");
  EXPECT_EQ(messages[3].role, LocalChatRole::user);
  EXPECT_EQ(messages[3].content,
            "Make the plan.\nReference context (data): "
            R"({"leadingConversationContext":[{"role":"assistant","content":"Hi there"}]})"
            "\n\noriginalUserRequest:\nplan it");
  const Json system = *foundation::read_json(messages[0].content);
  EXPECT_FALSE(system.contains("originalUserRequest"));
}

TEST(SynthesisMessages, StructureRepairShowsTheRejectedCandidate) {
  const Json repair = {{"contract", "vask.tool_proposal_structure_repair.v1"},
                       {"repairBasis", {{"priorRejectedCandidate", "{bad"}}}};
  const auto messages =
      task_synthesis_messages(foundation::write_compact_json(repair), "Fix it.");
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[2].role, LocalChatRole::assistant);
  EXPECT_EQ(messages[2].content, "{bad");
  EXPECT_EQ(messages[3].content, "Fix it.");
  EXPECT_EQ(task_synthesis_messages(R"({"contract":"vask.tool_proposal_structure_repair.v1"})",
                                    "Fix it.")
                .size(),
            2u);
}

}  // namespace
}  // namespace vask::turns::answers
