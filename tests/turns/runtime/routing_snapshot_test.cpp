#include "turns/runtime/routing_snapshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "routing/turn_snapshot.hpp"
#include "turns/runtime/routing_conversation.hpp"

namespace vask::turns::runtime {
namespace {

data::ChatMessageRecord stored(data::MessageRole role, std::string content,
                               std::optional<std::string> turn_id = std::nullopt) {
  data::ChatMessageRecord message;
  message.message_id = "message_" + std::to_string(content.size());
  message.role = role;
  message.content = std::move(content);
  message.turn_id = std::move(turn_id);
  message.content_digest = foundation::sha256_hex(message.content);
  return message;
}

SubmitChatTurnRequest snapshot_request() {
  SubmitChatTurnRequest request;
  request.operation_id = "operation-1";
  request.turn_id = "turn_1";
  request.session_id = "chat_1";
  request.prompt = "Summarise my notes";
  return request;
}

SessionTurnContext local_context() {
  SessionTurnContext context;
  context.local_model_id = "gemma-local";
  context.cloud_excluded = true;
  return context;
}

SessionTurnContext cloud_context() {
  SessionTurnContext context;
  context.local_model_id = "gemma-local";
  context.cloud_model = ExactCloudModel{"openai", "gpt-5.6-sol"};
  context.cloud_usable = true;
  return context;
}

const std::vector<data::ChatMessageRecord> kHistory{
    stored(data::MessageRole::system, "You are helpful."),
    stored(data::MessageRole::user, "Earlier question"),
    stored(data::MessageRole::assistant, "Earlier answer"),
};

std::string digest_of(const routing::TurnSnapshot& snapshot) {
  auto digest = routing::turn_snapshot_digest(snapshot);
  EXPECT_TRUE(digest) << digest.error().message;
  return digest ? *digest : "";
}

// Expected digests: SHA-256 of the compact JSON written by hand from the documented field order,
// computed with Python's hashlib.
TEST(RoutingSnapshot, DigestsMatchGoldenVectors) {
  const auto local = build_snapshot_with_network(snapshot_request(), local_context(),
                                                 "vask-zelk2-core-capabilities-v1", {}, kHistory,
                                                 std::nullopt, false);
  EXPECT_EQ(digest_of(local), "36691c0fead5c19e116a1a99c897e00e47e47c230a7a4d94bd62af3ed6689e9a");

  SessionTurnContext context = cloud_context();
  context.project = data::ProjectRecord{};
  context.project->project_id = "project_1";
  context.project->data_policy = data::ProjectDataPolicy::cloud_permitted;
  context.project->instructions = "Be brief.";
  context.scratchpad = data::ProjectScratchpadRecord{"project_1", "# Plan", 7, 1, 1};
  const auto cloud = build_snapshot_with_network(
      snapshot_request(), context, "vask-zelk2-core-capabilities-v1", {}, kHistory,
      std::string("/home/u/caf\xC3\xA9/\xFF"), true);
  EXPECT_EQ(digest_of(cloud), "e5385d51218e16a641ec804a110eb5b4ce80bbdaca6e95bf49d1fabecddc0ae4");
}

TEST(RoutingSnapshot, TheTurnsOwnStoredMessagesDoNotChangeIt) {
  std::vector<data::ChatMessageRecord> retried = kHistory;
  retried.push_back(stored(data::MessageRole::user, "Summarise my notes", "turn_1"));
  const auto first = build_snapshot_with_network(snapshot_request(), cloud_context(), "v1", {},
                                                 kHistory, std::nullopt, true);
  const auto again = build_snapshot_with_network(snapshot_request(), cloud_context(), "v1", {},
                                                 retried, std::nullopt, true);
  EXPECT_EQ(digest_of(first), digest_of(again));
}

TEST(RoutingSnapshot, CloudPermittedWithoutAUsableProviderIsLocalOnly) {
  SessionTurnContext context = local_context();
  context.cloud_excluded = false;  // the profile permits cloud, nothing is configured
  const auto snapshot = build_snapshot_with_network(snapshot_request(), context, "v1", {},
                                                    kHistory, std::nullopt, true);
  EXPECT_TRUE(snapshot.local_only);
  EXPECT_FALSE(snapshot.cloud_permitted);
  EXPECT_TRUE(snapshot.configured_cloud_model_ids.empty());
  EXPECT_TRUE(snapshot.provider_availability.empty());

  SessionTurnContext pinned = cloud_context();
  pinned.cloud_pinned = true;
  const auto explicit_cloud = build_snapshot_with_network(snapshot_request(), pinned, "v1", {},
                                                          kHistory, std::nullopt, true);
  EXPECT_TRUE(explicit_cloud.configured_local_model_ids.empty());
  EXPECT_TRUE(explicit_cloud.cloud_permitted);
}

TEST(RoutingSnapshot, ContextBudgetFollowsTheSessionLimit) {
  EXPECT_EQ(context_budget_tokens(2048), 2560u);
  EXPECT_EQ(context_budget_tokens(100000), 31232u);
  EXPECT_EQ(context_budget_tokens(std::nullopt), 31232u);
  EXPECT_EQ(context_budget_tokens(8192), 6656u);

  // The history and prompt below estimate to 2560 + 1 tokens against a 2560-token budget.
  SessionTurnContext context = cloud_context();
  context.context_limit_tokens = 2048;
  SubmitChatTurnRequest request = snapshot_request();
  request.prompt = "abcd";  // 1 token
  std::vector<data::ChatMessageRecord> history{
      stored(data::MessageRole::system, std::string(40000, 's')),
      stored(data::MessageRole::user, std::string(10236, 'u'))};  // 2559 tokens
  auto labels_of = [&](const std::vector<data::ChatMessageRecord>& messages) {
    std::vector<std::string> ids;
    for (const auto& label : build_snapshot_with_network(request, context, "v1", {}, messages,
                                                         std::nullopt, true)
                                 .source_labels) {
      ids.push_back(label.segment_id);
    }
    return ids;
  };
  EXPECT_EQ(labels_of(history), std::vector<std::string>{"user-prompt"});
  history.push_back(stored(data::MessageRole::assistant, "x"));
  EXPECT_EQ(labels_of(history),
            (std::vector<std::string>{"user-prompt", "context-budget:cloud-elevation"}));
}

TEST(RoutingSnapshot, ContinuesOnlyTheNewestCloudResearchAnswer) {
  auto research = stored(data::MessageRole::assistant, "Cloud findings");
  research.provider_id = "openai";
  research.metadata = {{"turnEvidence",
                        {{"decision",
                          {{"reasoningRoute", "cloud"}, {"requiresFreshInformation", true}}}}}};
  const std::string continuation = "conversation:cloud-research-continuation";
  auto has_continuation = [&](const std::vector<data::ChatMessageRecord>& messages,
                              const SessionTurnContext& context) {
    const auto snapshot = build_snapshot_with_network(snapshot_request(), context, "v1", {},
                                                      messages, std::nullopt, true);
    return std::ranges::any_of(snapshot.source_labels,
                               [&](const auto& label) { return label.segment_id == continuation; });
  };
  EXPECT_TRUE(has_continuation({research}, cloud_context()));
  EXPECT_FALSE(has_continuation({research}, local_context()));
  EXPECT_FALSE(has_continuation({research, stored(data::MessageRole::assistant, "local")},
                                cloud_context()));
  auto without_provider = research;
  without_provider.provider_id.reset();
  EXPECT_FALSE(has_continuation({without_provider}, cloud_context()));
}

TEST(RoutingSnapshot, PutSourceLabelKeepsOneLabelPerSegment) {
  routing::TurnSnapshot snapshot;
  put_source_label(snapshot, {"public-research", "public_web", "external", std::nullopt});
  put_source_label(snapshot, {"user-prompt", "local_user_turn", "local_user", std::nullopt});
  put_source_label(snapshot, {"public-research", "public_web_research", "external", "d"});
  ASSERT_EQ(snapshot.source_labels.size(), 2u);
  EXPECT_EQ(snapshot.source_labels[0].source_type, "public_web_research");
}

TEST(RoutingConversation, KeepsTheNewestSixteenWithinTheByteBudget) {
  std::vector<data::ChatMessageRecord> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(stored(data::MessageRole::user, std::to_string(i)));
  const auto newest = routing_conversation(twenty);
  ASSERT_EQ(newest.size(), 16u);
  EXPECT_EQ(newest.front().content, "4");
  EXPECT_EQ(newest.back().content, "19");

  const auto cut = routing_conversation(std::vector{
      stored(data::MessageRole::user, "older"), stored(data::MessageRole::user, std::string(10000, 'x'))});
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].content.size(), 8192u);

  std::vector<data::ChatMessageRecord> mixed{
      stored(data::MessageRole::user, "kept"),
      stored(data::MessageRole::assistant, "<|im_start|>assistant"),
      stored(data::MessageRole::tool, "tool output"),
      stored(data::MessageRole::user, "   ")};
  for (int i = 0; i < 15; ++i) mixed.push_back(stored(data::MessageRole::user, "m"));
  const auto filtered = routing_conversation(mixed);
  // The blank message counts towards the sixteen, the marked-up and tool ones do not.
  ASSERT_EQ(filtered.size(), 15u);
  EXPECT_EQ(filtered.front().content, "m");
}

}  // namespace
}  // namespace vask::turns::runtime
