#include "turns/runtime/turn_persistence.hpp"

#include <gtest/gtest.h>

#include "data/store/conversation/conversation_session_writes.hpp"
#include "data/store/conversation/conversation_turns.hpp"
#include "execution/core_execution.hpp"
#include "execution/direct/direct_fixture.hpp"
#include "turns/runtime/routing_snapshot.hpp"
#include "turns/runtime/runtime_fixture.hpp"
#include "turns/runtime/turn_routing.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;

data::ChatMessageRecord turn_message(data::MessageRole role, std::string content,
                                     foundation::Json metadata = foundation::Json::object()) {
  data::ChatMessageRecord message;
  message.turn_id = "turn_1";
  message.role = role;
  message.content = std::move(content);
  message.metadata = std::move(metadata);
  return message;
}

TEST(ReplayedTurn, AnswersOnlyACompletedTurnOfTheSameRequest) {
  SubmitChatTurnRequest request = turn_request("turn_1");
  const auto user = turn_message(data::MessageRole::user, request.prompt);
  const auto assistant = turn_message(data::MessageRole::assistant, "answer");
  explicit_tags::ExplicitTagBindingV1 binding;
  binding.tags = {explicit_tags::ExplicitTagId::mail};
  binding.registry_digest = std::string(64, 'a');
  const auto tagged_user =
      turn_message(data::MessageRole::user, request.prompt,
                   {{"explicitTagBinding", foundation::write_json_value(binding)}});
  struct Case {
    const char* name;
    std::vector<data::ChatMessageRecord> messages;
    std::string outcome;  // "none" or the error code
  } cases[] = {
      {"no messages", {}, "none"},
      {"only the user message", {user}, "none"},
      {"prompt differs by a trailing space",
       {turn_message(data::MessageRole::user, request.prompt + " "), assistant},
       "turn_id_conflict"},
      {"stored binding, request without", {tagged_user}, "turn_id_conflict"},
      {"assistant without user", {assistant}, "turn_persistence_corrupt"},
      {"assistant without evidence", {user, assistant}, "turn_evidence_missing"},
      {"unreadable evidence",
       {user, turn_message(data::MessageRole::assistant, "answer", {{"turnEvidence", 7}})},
       "turn_evidence_invalid"},
  };
  for (const Case& c : cases) {
    auto replay = replayed_turn(c.messages, request);
    if (c.outcome == "none") {
      ASSERT_TRUE(replay) << c.name << ": " << replay.error().code;
      EXPECT_FALSE(*replay) << c.name;
      continue;
    }
    ASSERT_FALSE(replay) << c.name;
    EXPECT_EQ(replay.error().code, c.outcome) << c.name;
    EXPECT_EQ(replay.error().stage, "persistence") << c.name;
  }
}

struct PersistenceRoot {
  PersistenceRoot() {
    runtime = root.make(root.options());
    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat";
    auto created = data::store::create_chat_session(runtime->store(), create, {});
    if (!created) throw std::runtime_error(created.error().text());
    request = turn_request("turn_1");
    request.session_id = created->value.id;
  }

  routing::TurnSnapshot snapshot() const {
    SessionTurnContext context;
    context.local_model_id = "gemma-local";
    return build_snapshot_with_network(request, context, execution::kCoreManifestId, {}, {},
                                       std::nullopt, false);
  }

  routing::CapabilityManifest manifest() {
    return *runtime->capability_manifest({}, {}, request.turn_id);
  }

  RuntimeRoot root;
  std::shared_ptr<TurnRuntime> runtime;
  SubmitChatTurnRequest request;
};

TEST(PersistedRouting, IsStoredOnceAndReusedWhileTheContextHolds) {
  PersistenceRoot p;
  auto routed = route(*p.runtime, p.snapshot(), p.manifest(), "turn_1");
  ASSERT_TRUE(routed) << routed.error().diagnostic;

  auto first = bind_and_persist_model_plan_route(p.runtime->store(), p.request, p.snapshot(),
                                                 p.manifest(), *routed, "turn_1");
  ASSERT_TRUE(first) << first.error().code << ": " << first.error().diagnostic;
  auto stored = data::store::load_accepted_turn_routing(p.runtime->store(), "turn_1");
  ASSERT_TRUE(stored && *stored);
  const std::string stored_digest = (*stored)->result_digest;

  auto again = bind_and_persist_model_plan_route(p.runtime->store(), p.request, p.snapshot(),
                                                 p.manifest(), *routed, "turn_1");
  ASSERT_TRUE(again) << again.error().code << ": " << again.error().diagnostic;
  EXPECT_EQ(*again, *first);
  EXPECT_EQ((*data::store::load_accepted_turn_routing(p.runtime->store(), "turn_1"))
                ->result_digest,
            stored_digest);

  SubmitChatTurnRequest elsewhere = p.request;
  elsewhere.session_id = "chat_other";
  auto conflict = load_persisted_routing(p.runtime->store(), elsewhere, "turn_1");
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, "turn_id_conflict");
  EXPECT_EQ(conflict.error().stage, "routing_replay");

  {
    using namespace execution::direct::testing;
    auto tools = p.runtime->native_tools().write();
    ASSERT_TRUE((*tools)->register_capability(
        routing::testing::descriptor("mods.state.read"),
        std::make_shared<FakeExecutor>("mods.state.read.native.v1"),
        std::make_shared<FakeVerifier>("mods.state.read.postcondition.v1")));
  }
  auto changed = bind_and_persist_model_plan_route(p.runtime->store(), p.request, p.snapshot(),
                                                   p.manifest(), *routed, "turn_1");
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().code, "turn_context_changed");
}

TEST(AutomaticChatTitle, KeepsMeaningfulWordsAndPads) {
  const std::pair<const char*, const char*> cases[] = {
      {"what is the weather today?", "what is the weather"},
      {"help me", "help me Conversation"},
      {"NASA launch schedule", "NASA Launch Schedule"},
      {"", "New VASK Conversation"},
      {"draft the quarterly budget review memo now", "Draft Quarterly Budget Review"},
      {"\xC3\xA9t\xC3\xA9 planning notes", "\xC3\x89t\xC3\xA9 Planning Notes"},
  };
  for (const auto& [text, title] : cases) EXPECT_EQ(automatic_chat_title(text), title) << text;

  const std::string long_words = std::string(50, 'x') + " " + std::string(50, 'y') + " zzz";
  EXPECT_EQ(automatic_chat_title(long_words).size(), 80u);
}

TEST(HasComputerMutation, OnlyChangingActionsCount) {
  EXPECT_FALSE(has_computer_mutation({}));
  EXPECT_FALSE(has_computer_mutation(std::vector<std::string>{"computer.observe", "files.read"}));
  EXPECT_TRUE(has_computer_mutation(std::vector<std::string>{"files.read", "computer.drag_drop"}));
}

}  // namespace
}  // namespace vask::turns::runtime
