#include "data/store/conversation/conversation_attachments.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/store/conversation/conversation_attachment_files.hpp"
#include "data/store/conversation_fixture.hpp"

namespace vask::data::store {
namespace {

using testing::ConversationStoreTest;
namespace fs = std::filesystem;

class ChatAttachmentTest : public ConversationStoreTest {
 public:
  // Stages attachment `id` of `session_id` with its private copy in the attachments folder, or
  // with `private_path` when given.
  static fs::path stage(const std::string& session_id, const std::string& id,
                        std::int64_t bytes = 5, std::optional<fs::path> private_path = {}) {
    const fs::path path = private_path.value_or(chat_attachments_folder(store()) / (id + ".blob"));
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "data";
    const std::string digest(64, 'a');
    exec(
        "INSERT INTO chat_attachments(attachment_id,picker_operation_id,session_id,display_name,"
        "source_canonical_path,source_identity_digest,private_path,media_type,kind,byte_length,"
        "content_digest,text_extraction,created_at_ms) VALUES('" +
        id + "','pick-" + id + "','" + session_id + "','f.txt','/f','" + digest + "','" +
        path.string() + "','text/plain','text'," + std::to_string(bytes) + ",'" + digest +
        "','not_text',1)");
    return path;
  }
};

TEST_F(ChatAttachmentTest, TurnChecksRefuseUnusableAttachments) {
  const std::string chat = new_chat().id;
  const std::string other_chat = new_chat().id;
  stage(chat, "attachment_free");
  stage(chat, "attachment_big1", 8 * 1024 * 1024);
  stage(chat, "attachment_big2", 8 * 1024 * 1024);
  stage(chat, "attachment_big3", 4 * 1024 * 1024);
  stage(chat, "attachment_big4", 1);
  stage(other_chat, "attachment_foreign");
  stage(chat, "attachment_taken");
  exec("UPDATE chat_attachments SET turn_id='turn_other' WHERE attachment_id='attachment_taken'");

  struct Case {
    std::vector<std::string> ids;
    std::string code;  // empty: accepted
  };
  const Case cases[] = {
      {{" attachment_free "}, ""},
      {{"attachment_big1", "attachment_big2", "attachment_big3"}, ""},
      {{"attachment_big1", "attachment_big2", "attachment_big3", "attachment_big4"},
       "attachment_aggregate_limit_exceeded"},
      {{"attachment_free", " attachment_free"}, "attachment_duplicate"},
      {{"attachment_foreign"}, "attachment_session_mismatch"},
      {{"attachment_taken"}, "attachment_already_submitted"},
      {{"attachment_missing"}, "data_not_found"},
      {{"file_1"}, "data_invalid_field"},
      {{"attachment_1", "attachment_2", "attachment_3", "attachment_4", "attachment_5",
        "attachment_6"},
       "attachment_count_limit_exceeded"},
  };
  for (const Case& c : cases) {
    auto checked = check_turn_attachments(store(), chat, "turn_mine", c.ids);
    if (c.code.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error().text();
    } else {
      ASSERT_FALSE(checked.has_value()) << c.code;
      EXPECT_EQ(checked.error().code, c.code);
    }
  }
}

TEST_F(ChatAttachmentTest, BindingUsesTrimmedIdsAndKeepsTheFirstTime) {
  const std::string chat = new_chat().id;
  stage(chat, "attachment_bind");
  ASSERT_TRUE(
      bind_chat_attachments_to_turn(store(), chat, "turn_a", {" attachment_bind "}).has_value());
  EXPECT_EQ(scalar("SELECT turn_id FROM chat_attachments WHERE attachment_id='attachment_bind'"),
            "turn_a");
  exec("UPDATE chat_attachments SET bound_at_ms=7 WHERE attachment_id='attachment_bind'");
  ASSERT_TRUE(
      bind_chat_attachments_to_turn(store(), chat, "turn_a", {"attachment_bind"}).has_value());
  EXPECT_EQ(
      scalar("SELECT bound_at_ms FROM chat_attachments WHERE attachment_id='attachment_bind'"),
      "7");
  auto stolen = bind_chat_attachments_to_turn(store(), chat, "turn_b", {"attachment_bind"});
  ASSERT_FALSE(stolen.has_value());
  EXPECT_EQ(stolen.error().code, "attachment_already_submitted");
  EXPECT_EQ(scalar("SELECT turn_id FROM chat_attachments WHERE attachment_id='attachment_bind'"),
            "turn_a");
}

TEST_F(ChatAttachmentTest, RemovingAStagedAttachmentDropsTheRowThenOnlyItsOwnFile) {
  const std::string chat = new_chat().id;
  const fs::path own = stage(chat, "attachment_rm");
  ASSERT_TRUE(remove_unbound_chat_attachment(store(), chat, "attachment_rm").has_value());
  EXPECT_EQ(count("chat_attachments WHERE attachment_id='attachment_rm'"), "0");
  EXPECT_FALSE(fs::exists(own));

  const fs::path outside = folder_->path() / "keep.txt";
  stage(chat, "attachment_out", 5, outside);
  ASSERT_TRUE(remove_unbound_chat_attachment(store(), chat, "attachment_out").has_value());
  EXPECT_EQ(count("chat_attachments WHERE attachment_id='attachment_out'"), "0");
  EXPECT_TRUE(fs::exists(outside));

  const fs::path bound = stage(chat, "attachment_sent");
  exec("UPDATE chat_attachments SET turn_id='turn_x' WHERE attachment_id='attachment_sent'");
  auto refused = remove_unbound_chat_attachment(store(), chat, "attachment_sent");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "attachment_not_removable");
  EXPECT_TRUE(fs::exists(bound));
}

}  // namespace
}  // namespace vask::data::store
