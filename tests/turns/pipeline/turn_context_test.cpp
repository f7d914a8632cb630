#include "turns/pipeline/turn_context.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/store/attachments/attachment_store.hpp"
#include "data/store/conversation/conversation_attachments.hpp"
#include "data/store/conversation/conversation_deletion.hpp"
#include "data/store/conversation/conversation_messages.hpp"
#include "data/store/conversation/conversation_session_writes.hpp"
#include "data/store/conversation/conversation_sessions.hpp"
#include "data/store/conversation/conversation_turns.hpp"
#include "foundation/json_semantics.hpp"
#include "turns/runtime/chat_turn_request.hpp"
#include "turns/runtime/runtime_fixture.hpp"
#include "turns/runtime/turn_identifiers.hpp"
#include "turns/runtime/turn_persistence.hpp"

namespace vask::turns::pipeline {
namespace {

using namespace runtime::runtime_test;

struct ContextFixture : ::testing::Test {
  void SetUp() override {
    data::CreateChatSessionRequest create;
    create.operation_id = "operation-chat";
    auto created = data::store::create_chat_session(store, create, {});
    ASSERT_TRUE(created) << created.error().text();
    request = turn_request("turn_1");
    request.session_id = created->value.id;
  }

  std::expected<AssembledTurn, ChatTurnError> assemble(
      foundation::CancellationToken token = {}) {
    ActiveTurnControl control = turn_control(std::move(token));
    return assemble_turn_context(store, complete_setup(), request, control);
  }

  std::vector<data::ChatMessageRecord> messages() const {
    auto listed = data::store::list_chat_messages(store, request.session_id);
    if (!listed) throw std::runtime_error(listed.error().text());
    return *listed;
  }

  data::ChatSessionRecord session() const {
    auto found = data::store::get_chat_session(store, request.session_id);
    if (!found) throw std::runtime_error(found.error().text());
    return *found;
  }

  RuntimeRoot root;
  data::store::DataStore store = root.open_store();
  SubmitChatTurnRequest request;
};

std::string error_code(const std::expected<AssembledTurn, ChatTurnError>& outcome) {
  return outcome ? std::string("none") : outcome.error().code;
}

TEST_F(ContextFixture, RefusesABadStartBeforeWritingAnything) {
  const auto folder = root.folder.path() / "picked";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directory_symlink(folder, root.folder.path() / "link");
  std::ofstream(root.folder.path() / "file.txt") << "x";
  foundation::CancellationToken cancelled;
  cancelled.cancel();
  struct Case {
    const char* name;
    std::function<void(SubmitChatTurnRequest&)> change;
    foundation::CancellationToken token;
    std::string code;
    std::string stage;
  } cases[] = {
      {"cancelled", [](auto&) {}, cancelled, "turn_cancelled", "execution"},
      {"folder is a link to a folder",
       [&](auto& r) { r.selected_folder_path = (root.folder.path() / "link").string(); }, {},
       "turn_folder_selection_invalid", "preflight"},
      {"folder is a file",
       [&](auto& r) { r.selected_folder_path = (root.folder.path() / "file.txt").string(); }, {},
       "turn_folder_selection_invalid", "preflight"},
      {"folder is missing",
       [&](auto& r) { r.selected_folder_path = (root.folder.path() / "gone").string(); }, {},
       "turn_folder_selection_unavailable", "preflight"},
      {"unknown chat", [](auto& r) { r.session_id = "chat_missing"; }, {}, "data_not_found",
       "preflight"},
  };
  const SubmitChatTurnRequest original = request;
  for (Case& c : cases) {
    request = original;
    c.change(request);
    auto outcome = assemble(c.token);
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(outcome.error().code, c.code) << c.name;
    EXPECT_EQ(outcome.error().stage, c.stage) << c.name;
  }
  request = original;
  EXPECT_TRUE(messages().empty());
}

TEST_F(ContextFixture, AnArchivedChatTakesNoTurn) {
  auto archived = data::store::archive_chat_session(store, {"operation-archive", request.session_id,
                                                            true});
  ASSERT_TRUE(archived) << archived.error().text();
  EXPECT_EQ(error_code(assemble()), "turn_session_archived");
  EXPECT_TRUE(messages().empty());
}

TEST_F(ContextFixture, StoresTheUserMessageOnceAndTitlesOnlyTheFirstTurn) {
  request.prompt = "Plan the quarterly budget review";
  auto first = assemble();
  ASSERT_TRUE(first) << first.error().code;
  const auto& context = std::get<TurnContext>(*first);
  EXPECT_TRUE(context.history.empty());
  EXPECT_EQ(context.user_message.message_id, runtime::message_id("turn_1", "user"));
  const std::string title = session().title;
  EXPECT_EQ(title, runtime::automatic_chat_title(request.prompt));

  // An interrupted attempt run again reuses its stored message.
  auto again = assemble();
  ASSERT_TRUE(again) << again.error().code;
  EXPECT_EQ(std::get<TurnContext>(*again).user_message, context.user_message);
  EXPECT_EQ(messages().size(), 1u);

  // Other content under the same turn id is refused.
  request.prompt = "Something else";
  auto conflicting = assemble();
  ASSERT_FALSE(conflicting);
  EXPECT_EQ(conflicting.error().code, "turn_id_conflict");
  EXPECT_EQ(conflicting.error().diagnostic,
            "the turn identifier is already bound to different user content");

  // The chat's second turn keeps the first title.
  const std::string session_id = request.session_id;
  request = turn_request("turn_2");
  request.session_id = session_id;
  request.operation_id = "operation-2";
  request.prompt = "Now summarise the travel costs";
  ASSERT_TRUE(assemble());
  EXPECT_EQ(session().title, title);
  EXPECT_EQ(messages().size(), 2u);
}

TEST_F(ContextFixture, AChatNamedByTheUserKeepsItsName) {
  auto renamed = data::store::rename_chat_session(store, {"operation-rename", request.session_id,
                                                          "My own name"});
  ASSERT_TRUE(renamed) << renamed.error().text();
  ASSERT_TRUE(assemble());
  EXPECT_EQ(session().title, "My own name");
}

TEST_F(ContextFixture, ACommittedTurnIdAnswersOnlyItsOwnRequest) {
  auto committed = data::store::commit_completed_turn_with_fact_set(
      store, request.turn_id, request.session_id, runtime::turn_request_digest(request),
      foundation::Json{{"unreadable", true}}, std::nullopt);
  ASSERT_TRUE(committed) << committed.error().text();

  auto same = assemble();
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error().code, "turn_evidence_invalid");

  request.prompt = "A different question";
  auto other = assemble();
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().code, "turn_id_conflict");
  EXPECT_EQ(other.error().diagnostic,
            "the turn identifier is already bound to a different request");
  EXPECT_TRUE(messages().empty());
}

TEST_F(ContextFixture, RefusesAnAttachmentBoundToAnotherTurnBeforeStoringAnything) {
  const auto staged = [&](std::string id, char digit) {
    attachments::contracts::PersistedAttachment a;
    a.record.attachment_id = std::move(id);
    a.record.session_id = request.session_id;
    a.record.display_name = "notes.txt";
    a.record.media_type = "text/plain";
    a.record.kind = attachments::contracts::AttachmentKind::text;
    a.record.byte_length = 4;
    a.record.content_digest = std::string(64, digit);
    a.source_canonical_path = "/home/user/notes.txt";
    a.source_identity_digest = std::string(64, digit);
    a.private_path = (root.folder.path() / (a.record.attachment_id + ".blob")).string();
    return a;
  };
  auto inserted = data::store::insert_chat_attachments(
      store, "pick-1", {staged("attachment_free", 'a'), staged("attachment_taken", 'b')});
  ASSERT_TRUE(inserted) << inserted.error().text();
  auto bound = data::store::bind_chat_attachments_to_turn(store, request.session_id,
                                                          "turn_earlier", {"attachment_taken"});
  ASSERT_TRUE(bound) << bound.error().text();

  request.attachment_ids = {"attachment_free", "attachment_taken"};
  auto refused = assemble();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "attachment_already_submitted");
  EXPECT_EQ(refused.error().stage, "attachment_preflight");
  EXPECT_TRUE(messages().empty());

  request.attachment_ids = {"attachment_free"};
  auto accepted = assemble();
  ASSERT_TRUE(accepted) << accepted.error().code;
  const auto& message = std::get<TurnContext>(*accepted).user_message;
  // The message keeps the attachment's summary, not its record: no session, paths or text.
  const foundation::Json summary = foundation::Json::array({{{"attachmentId", "attachment_free"},
                                                             {"displayName", "notes.txt"},
                                                             {"mediaType", "text/plain"},
                                                             {"kind", "text"},
                                                             {"byteLength", 4},
                                                             {"contentDigest", std::string(64, 'a')},
                                                             {"document", nullptr}}});
  EXPECT_TRUE(foundation::json_equal(message.metadata.at("attachments"), summary))
      << message.metadata;
}

}  // namespace
}  // namespace vask::turns::pipeline
