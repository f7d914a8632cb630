#include "data/store/conversation/conversation_deletion.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/store/conversation/conversation_attachment_files.hpp"
#include "data/store/conversation/conversation_messages.hpp"
#include "data/store/conversation/conversation_sessions.hpp"
#include "data/store/conversation_fixture.hpp"
#include "data/store/internal/store_connection.hpp"
#include "data/store/journal/mutation_replay.hpp"
#include "foundation/clock.hpp"

namespace vask::data::store {
namespace {

using testing::ConversationStoreTest;
namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string attachment_insert(const std::string& session_id, const std::string& attachment_id,
                              const std::string& private_path) {
  const std::string digest(64, 'a');
  return "INSERT INTO chat_attachments(attachment_id,picker_operation_id,session_id,turn_id,"
         "display_name,source_canonical_path,source_identity_digest,private_path,media_type,kind,"
         "byte_length,content_digest,extracted_text,extracted_text_digest,document_metadata_json,"
         "text_extraction,created_at_ms,bound_at_ms) VALUES('" +
         attachment_id + "','pick-" + attachment_id + "','" + session_id +
         "',NULL,'notes.txt','/src/notes.txt','" + digest + "','" + private_path +
         "','text/plain','text',5,'" + digest + "',NULL,NULL,NULL,'not_text',1,NULL)";
}

// Moves a staging's window so that it ends `ms_from_now` from now.
void set_window_end(const std::string& session_id, std::int64_t ms_from_now) {
  const std::int64_t now = foundation::unix_time_ms_i64();
  ConversationStoreTest::exec("UPDATE recoverable_chat_deletions SET deleted_at_ms=" +
                              std::to_string(now + ms_from_now - kChatUndoWindowMs) +
                              ",purge_after_ms=" + std::to_string(now + ms_from_now) +
                              " WHERE session_id='" + session_id + "'");
}

class ChatDeletionTest : public ConversationStoreTest {};

TEST_F(ChatDeletionTest, StageUndoAndRestageFollowTheLifecycle) {
  const ChatSessionRecord chat = new_chat();
  const std::string stage_op = op("stage");
  auto staged = stage_chat_session_deletion(store(), {stage_op, " " + chat.id + " "});
  ASSERT_TRUE(staged.has_value()) << staged.error().text();
  EXPECT_EQ(staged->value.purge_after_ms, staged->value.deleted_at_ms + kChatUndoWindowMs);
  EXPECT_EQ(staged->value.session, chat);

  auto twice = stage_chat_session_deletion(store(), {op("stage"), chat.id});
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error(),
            NativeDataError::make(kDataConflict,
                                  "chat_session violates a unique or reference constraint"));

  auto listed = list_recoverable_chat_deletions(store());
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  EXPECT_EQ(listed->back(), staged->value);

  auto undone = undo_chat_session_deletion(store(), {op("undo"), chat.id});
  ASSERT_TRUE(undone.has_value()) << undone.error().text();
  auto undo_again = undo_chat_session_deletion(store(), {op("undo"), chat.id});
  ASSERT_FALSE(undo_again.has_value());
  EXPECT_EQ(undo_again.error(), NativeDataError::not_found("recoverable_chat_deletion"));

  // The stage's own operation id replays its first result and stages nothing.
  auto replayed = stage_chat_session_deletion(store(), {stage_op, chat.id});
  ASSERT_TRUE(replayed.has_value()) << replayed.error().text();
  EXPECT_TRUE(replayed->receipt.replayed);
  EXPECT_EQ(count("recoverable_chat_deletions WHERE session_id='" + chat.id + "'"), "0");
}

TEST_F(ChatDeletionTest, CommitWaitsForTheWindowThenRemovesEverythingOfTheChat) {
  const ChatSessionRecord chat = new_chat();
  const ChatSessionRecord other = new_chat();
  auto message = append_chat_message(store(), AppendChatMessageRequest{op("msg"),
                                                                       {},
                                                                       chat.id,
                                                                       {},
                                                                       MessageRole::user,
                                                                       "secret",
                                                                       {},
                                                                       {},
                                                                       foundation::Json::object()});
  ASSERT_TRUE(message.has_value()) << message.error().text();
  const fs::path folder = chat_attachments_folder(store());
  const fs::path blob = folder / "attachment_one.blob";
  write_file(blob, "hello");
  exec(attachment_insert(chat.id, "attachment_one", blob.string()));
  // A journal row of another entity that embeds the chat's id in its result.
  exec(
      "INSERT INTO data_mutations(operation_id,operation,request_digest,entity_kind,entity_id,"
      "result_json,result_digest,committed_at_ms) VALUES('embed-1','other.op','" +
      std::string(64, 'b') + "','other','other_1','{\"nested\":{\"chat\":\"" + chat.id + "\"}}','" +
      std::string(64, 'c') + "',1)");

  ASSERT_TRUE(stage_chat_session_deletion(store(), {op("stage"), chat.id}).has_value());
  set_window_end(chat.id, 60'000);
  auto early = commit_chat_session_deletion(store(), {op("commit"), chat.id});
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error(),
            NativeDataError::make(kDataDeleteWindowActive, "the chat can still be restored"));
  EXPECT_EQ(count("chat_sessions WHERE session_id='" + chat.id + "'"), "1");

  set_window_end(chat.id, -1);
  const std::string commit_op = op("commit");
  auto committed = commit_chat_session_deletion(store(), {commit_op, chat.id});
  ASSERT_TRUE(committed.has_value()) << committed.error().text();
  EXPECT_EQ(committed->value, chat.id);
  EXPECT_EQ(count("chat_sessions WHERE session_id='" + chat.id + "'"), "0");
  EXPECT_EQ(count("chat_messages WHERE session_id='" + chat.id + "'"), "0");
  EXPECT_EQ(count("chat_attachments WHERE session_id='" + chat.id + "'"), "0");
  EXPECT_EQ(count("pending_chat_attachment_deletions"), "0");
  EXPECT_FALSE(fs::exists(blob));
  EXPECT_EQ(count("data_mutations WHERE entity_id='" + chat.id + "'"), "1");
  EXPECT_EQ(count("data_mutations WHERE operation_id='embed-1'"), "0");
  EXPECT_EQ(count("data_mutations WHERE result_json LIKE '%secret%'"), "0");
  EXPECT_EQ(count("chat_sessions WHERE session_id='" + other.id + "'"), "1");

  auto again = commit_chat_session_deletion(store(), {commit_op, chat.id});
  ASSERT_TRUE(again.has_value()) << again.error().text();
  EXPECT_TRUE(again->receipt.replayed);
}

TEST_F(ChatDeletionTest, CleanupNeverFollowsPathsOutsideTheAttachmentsFolder) {
  const fs::path folder = chat_attachments_folder(store());
  const fs::path outside = folder_->path() / "outside.txt";
  write_file(outside, "keep me");
  exec("INSERT INTO pending_chat_attachment_deletions VALUES('attachment_far','chat_gone','" +
       outside.string() + "')");
  exec("INSERT INTO pending_chat_attachment_deletions VALUES('../outside','chat_gone','" +
       (folder / "../outside.blob").string() + "')");
  auto cleaned = cleanup_committed_chat_attachments(store(), std::nullopt);
  ASSERT_TRUE(cleaned.has_value()) << cleaned.error().text();
  EXPECT_EQ(count("pending_chat_attachment_deletions"), "0");
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(ChatDeletionTest, AnAttachmentsFolderReplacedByALinkIsRefused) {
  const fs::path folder = chat_attachments_folder(store());
  const fs::path elsewhere = folder_->path() / "elsewhere";
  write_file(elsewhere / "attachment_link.blob", "target");
  fs::remove_all(folder);
  fs::create_directory_symlink(elsewhere, folder);
  exec("INSERT INTO pending_chat_attachment_deletions VALUES('attachment_link','chat_gone','" +
       (folder / "attachment_link.blob").string() + "')");

  auto cleaned = cleanup_committed_chat_attachments(store(), "chat_gone");
  ASSERT_FALSE(cleaned.has_value());
  EXPECT_EQ(cleaned.error().code, kChatAttachmentCleanupFailed);
  EXPECT_TRUE(fs::exists(elsewhere / "attachment_link.blob"));
  EXPECT_EQ(count("pending_chat_attachment_deletions"), "1");

  fs::remove(folder);
  exec("DELETE FROM pending_chat_attachment_deletions");
}

TEST(ChatDeletionAfterRestart, AnExpiredStagingCommitsUnderItsDerivedOperationId) {
  test_support::TempDir folder;
  auto keychain = std::make_shared<test_support::FakeKeychain>();
  std::string session_id;
  const std::string staged_operation = "stage-at-exit";
  {
    auto opened = DataStore::open_with_logger(folder.path() / "data", nullptr, keychain);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    auto chat = create_chat_session(*opened, CreateChatSessionRequest{"make", {}, {}, {}, {}}, {});
    ASSERT_TRUE(chat.has_value()) << chat.error().text();
    session_id = chat->value.id;
    ASSERT_TRUE(stage_chat_session_deletion(*opened, {staged_operation, session_id}).has_value());
    auto connection = open_store_connection(*opened);
    ASSERT_TRUE(connection.has_value());
    ASSERT_TRUE(connection
                    ->execute_batch("UPDATE recoverable_chat_deletions SET deleted_at_ms=1,"
                                    "purge_after_ms=2")
                    .has_value());
  }
  auto reopened = DataStore::open_with_logger(folder.path() / "data", nullptr, keychain);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().text();
  const std::string commit_id =
      recovery_commit_operation_id("chat_session", session_id, staged_operation);
  auto committed = commit_chat_session_deletion(*reopened, {commit_id, session_id});
  ASSERT_TRUE(committed.has_value()) << committed.error().text();
  auto gone = get_chat_session(*reopened, session_id);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), NativeDataError::not_found("chat_session"));
  // Running the commit again, as a later pass would, replays the journaled result.
  auto replayed = commit_chat_session_deletion(*reopened, {commit_id, session_id});
  ASSERT_TRUE(replayed.has_value()) << replayed.error().text();
  EXPECT_TRUE(replayed->receipt.replayed);
}

}  // namespace
}  // namespace vask::data::store
