#include "attachments/commands/attachment_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/store/attachments/attachment_store.hpp"
#include "data/store/conversation_fixture.hpp"
#include "desktop/application.hpp"
#include "desktop/native_dialogs.hpp"
#include "foundation/json_writer.hpp"

namespace vask::attachments::commands {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

class AttachmentCommandsTest : public data::store::testing::ConversationStoreTest {
 protected:
  void SetUp() override {
    // The application shares the suite's store; it must not close it.
    ASSERT_TRUE(app_.handle().manage<data::store::DataStore>(
        std::shared_ptr<data::store::DataStore>(std::shared_ptr<void>(), store_.get())));
    ASSERT_TRUE(app_.handle().manage<desktop::NativeDialogs>(dialogs_));
    ASSERT_TRUE(register_attachment_commands(app_.commands()));
    ASSERT_TRUE(app_.permissions().define(
        "attachments", {kAttachmentCommandNames.begin(), kAttachmentCommandNames.end()}));
    ASSERT_TRUE(app_.permissions().grant("main", "attachments"));
    chat_ = new_chat().id;
    copies_before_ = files_in_root();
  }

  fs::path file(const std::string& name, std::size_t bytes, char fill = 'x') {
    const fs::path path = sources_.path() / name;
    std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
    return path;
  }

  desktop::Answer call(const std::string& command, Json request) {
    return app_.invoke("main", command, Json{{"request", std::move(request)}});
  }
  Json choose(const std::string& operation) {
    return ok(call("choose_chat_attachments", {{"operationId", operation}, {"sessionId", chat_}}));
  }
  desktop::Answer import(const std::string& operation, const std::vector<fs::path>& paths) {
    Json texts = Json::array();
    for (const fs::path& path : paths) texts.push_back(path.string());
    return call("import_chat_attachments",
                {{"operationId", operation}, {"sessionId", chat_}, {"paths", texts}});
  }
  static Json ok(const desktop::Answer& answer) {
    EXPECT_TRUE(answer.has_value()) << foundation::write_compact_json(answer.error());
    return answer ? *answer : Json();
  }
  static Json refusal(const desktop::Answer& answer) {
    EXPECT_FALSE(answer.has_value()) << foundation::write_compact_json(*answer);
    return answer ? Json() : answer.error();
  }
  void pick(const std::vector<fs::path>& paths) {
    std::vector<desktop::DialogSelection> chosen;
    for (const fs::path& path : paths) chosen.push_back(desktop::DialogSelection::local(path));
    dialogs_->push(desktop::DialogAnswer(std::move(chosen)));
  }
  // The private copies added since the test began (the suite's tests share one store).
  std::size_t copies() const { return files_in_root() - copies_before_; }
  std::size_t files_in_root() const {
    auto root = data::store::attachment_storage_root(store());
    std::size_t count = 0;
    std::error_code ignored;
    for (auto entry = fs::directory_iterator(*root, ignored); !ignored && entry != fs::directory_iterator();
         entry.increment(ignored)) {
      ++count;
    }
    return count;
  }
  std::string unbound() const {
    return count("chat_attachments WHERE turn_id IS NULL AND session_id='" + chat_ + "'");
  }

  test_support::TempDir sources_;
  std::shared_ptr<desktop::ScriptedDialogs> dialogs_ = std::make_shared<desktop::ScriptedDialogs>();
  desktop::Application app_;
  std::string chat_;
  std::size_t copies_before_ = 0;
};

TEST_F(AttachmentCommandsTest, PickerFillsTheChatToFiveAndRefusesMore) {
  std::vector<fs::path> four;
  for (int i = 0; i < 4; ++i) four.push_back(file("f" + std::to_string(i) + ".txt", 10));
  ASSERT_EQ(ok(import(op("drop"), four)).size(), 4u);

  pick({file("a.txt", 5), file("b.txt", 5)});
  EXPECT_EQ(refusal(call("choose_chat_attachments", {{"operationId", "pick-two"}, {"sessionId", chat_}})),
            (Json{{"code", "attachment_count_limit_exceeded"},
                  {"retryable", false},
                  {"diagnostic", "the selected files exceed the attachment count limit"}}));
  EXPECT_EQ(unbound(), "4");

  pick({file("c.txt", 5)});
  const Json fifth = choose("pick-one");
  ASSERT_EQ(fifth.size(), 1u);
  EXPECT_EQ(fifth[0]["displayName"], "c.txt");
  EXPECT_EQ(fifth[0]["turnId"], nullptr);

  // Full: refused before any panel opens; the repeated operation answers from the store.
  const std::size_t panels = dialogs_->requests().size();
  EXPECT_EQ(refusal(call("choose_chat_attachments", {{"operationId", "pick-more"}, {"sessionId", chat_}}))
                ["diagnostic"],
            "the chat already has the maximum number of staged attachments");
  EXPECT_EQ(choose("pick-one"), fifth);
  EXPECT_EQ(dialogs_->requests().size(), panels);
}

TEST_F(AttachmentCommandsTest, CancelledPickerAnswersEmptyAndTheOperationMayPickAgain) {
  dialogs_->push_cancel();
  EXPECT_EQ(choose("pick-later"), Json::array());
  pick({file("later.txt", 3)});
  EXPECT_EQ(choose("pick-later").size(), 1u);
  ASSERT_EQ(dialogs_->requests().size(), 2u);
  EXPECT_EQ(dialogs_->requests()[0].kind, desktop::DialogKind::files);
  EXPECT_TRUE(dialogs_->requests()[0].filters.empty());
}

TEST_F(AttachmentCommandsTest, BadDropsAreRefusedBeforeAnyFileIsRead) {
  const fs::path one = file("one.txt", 3);
  struct Case {
    std::vector<fs::path> paths;
    std::string code;
    std::string diagnostic;
  };
  const std::vector<Case> cases = {
      {{}, "attachment_count_limit_exceeded", "the dropped file count is invalid"},
      {std::vector<fs::path>(6, one), "attachment_count_limit_exceeded",
       "the dropped file count is invalid"},
      {{one, "relative/two.txt"}, "attachment_drop_path_invalid",
       "the native drop event returned a non-absolute path"},
  };
  for (const Case& c : cases) {
    const Json error = refusal(import(op("bad-drop"), c.paths));
    EXPECT_EQ(error["code"], c.code);
    EXPECT_EQ(error["diagnostic"], c.diagnostic);
  }
  EXPECT_EQ(unbound(), "0");
  EXPECT_EQ(copies(), 0u);

  // An unknown key refuses the request before the command runs.
  const auto extra = call("import_chat_attachments", {{"operationId", "op-extra"},
                                                      {"sessionId", chat_},
                                                      {"paths", Json::array({one.string()})},
                                                      {"force", true}});
  ASSERT_FALSE(extra.has_value());
  EXPECT_TRUE(extra.error().is_string());
  EXPECT_EQ(copies(), 0u);
}

TEST_F(AttachmentCommandsTest, FailingThirdFileRemovesTheCopiesOfTheFirstTwo) {
  const Json error = refusal(import(op("drop"), {file("a.txt", 4), file("b.txt", 4), file("c.txt", 0)}));
  EXPECT_EQ(error["code"], "attachment_size_unsupported");
  EXPECT_EQ(copies(), 0u);
  EXPECT_EQ(unbound(), "0");
}

TEST_F(AttachmentCommandsTest, AggregateLimitAdmitsExactlyTwentyMebibytes) {
  constexpr std::size_t kEight = 8'388'608;
  ASSERT_EQ(ok(import(op("drop"), {file("a.bin", kEight, '\0'), file("b.bin", kEight, '\0'),
                                   file("c.bin", 20'971'520 - 2 * kEight, '\0')}))
                .size(),
            3u);
  EXPECT_EQ(copies(), 3u);
  const Json error = refusal(import(op("drop"), {file("d.bin", 1, '\0')}));
  EXPECT_EQ(error, (Json{{"code", "attachment_aggregate_limit_exceeded"},
                         {"retryable", false},
                         {"diagnostic", "the dropped files exceed the aggregate attachment size limit"}}));
  EXPECT_EQ(copies(), 3u);
  EXPECT_EQ(unbound(), "3");
}

TEST_F(AttachmentCommandsTest, RemoveDeletesAnUnsentAttachmentAndRefusesASentOne) {
  const Json stored = ok(import(op("drop"), {file("keep.txt", 4), file("sent.txt", 5)}));
  ASSERT_EQ(stored.size(), 2u);
  const std::string unsent = stored[0]["displayName"] == "keep.txt" ? stored[0]["attachmentId"]
                                                                    : stored[1]["attachmentId"];
  const std::string sent = stored[0]["displayName"] == "keep.txt" ? stored[1]["attachmentId"]
                                                                  : stored[0]["attachmentId"];
  exec("UPDATE chat_attachments SET turn_id='turn_sent' WHERE attachment_id='" + sent + "'");
  auto root = data::store::attachment_storage_root(store());

  EXPECT_EQ(ok(call("remove_chat_attachment", {{"attachmentId", unsent}, {"sessionId", chat_}})),
            Json(nullptr));
  EXPECT_FALSE(fs::exists(*root / (unsent + ".blob")));
  EXPECT_EQ(count("chat_attachments WHERE attachment_id='" + unsent + "'"), "0");

  const Json error =
      refusal(call("remove_chat_attachment", {{"attachmentId", sent}, {"sessionId", chat_}}));
  EXPECT_EQ(error["code"], "attachment_not_removable");
  EXPECT_EQ(error["retryable"], false);
  EXPECT_TRUE(fs::exists(*root / (sent + ".blob")));
  EXPECT_EQ(count("chat_attachments WHERE attachment_id='" + sent + "'"), "1");
}

}  // namespace
}  // namespace vask::attachments::commands
