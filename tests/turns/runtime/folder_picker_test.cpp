#include "turns/runtime/folder_picker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;

// A panel nobody answers until the test says so.
class UnansweredDialogs final : public desktop::NativeDialogs {
 public:
  foundation::Result<desktop::DialogAnswer> show(const desktop::DialogRequest&) override {
    shown_.set_value();
    answer_.wait();
    return desktop::DialogAnswer();
  }
  void wait_until_shown() { shown.wait(); }
  void answer() { release_.set_value(); }

 private:
  std::promise<void> shown_;
  std::shared_future<void> shown = shown_.get_future().share();
  std::promise<void> release_;
  std::shared_future<void> answer_ = release_.get_future().share();
};

std::string described(const std::expected<std::optional<std::filesystem::path>, std::string>& picked) {
  if (!picked) return "error: " + picked.error();
  return *picked ? "folder: " + (*picked)->string() : "cancelled";
}

TEST(FolderPicker, ReadsLocalFoldersAndFileUrls) {
  auto dialogs = std::make_shared<desktop::ScriptedDialogs>();
  dialogs->push_path("/home/user/Projects");
  dialogs->push_cancel();
  dialogs->push(desktop::DialogAnswer(
      std::vector{desktop::DialogSelection::non_local("file:///home/user/My%20Docs")}));
  dialogs->push(desktop::DialogAnswer(
      std::vector{desktop::DialogSelection::non_local("file://localhost/srv/data")}));
  dialogs->push(desktop::DialogAnswer(
      std::vector{desktop::DialogSelection::non_local("file://fileserver/share")}));
  dialogs->push(desktop::DialogAnswer(
      std::vector{desktop::DialogSelection::non_local("https://example.com/folder")}));
  const FolderPicker pick = folder_picker_over(dialogs);
  const foundation::CancellationToken never;

  const std::string invalid = "error: " + std::string(kInvalidPickedFolder);
  EXPECT_EQ(described(pick("/home/user", never)), "folder: /home/user/Projects");
  EXPECT_EQ(described(pick(std::nullopt, never)), "cancelled");
  EXPECT_EQ(described(pick(std::nullopt, never)), "folder: /home/user/My Docs");
  EXPECT_EQ(described(pick(std::nullopt, never)), "folder: /srv/data");
  EXPECT_EQ(described(pick(std::nullopt, never)), invalid);
  EXPECT_EQ(described(pick(std::nullopt, never)), invalid);
  EXPECT_EQ(dialogs->requests().front().starting_folder, std::filesystem::path("/home/user"));
}

TEST(FolderPicker, HeadlessDialogsAnswerTheirErrorText) {
  const FolderPicker pick = folder_picker_over(std::make_shared<desktop::HeadlessDialogs>());
  auto picked = pick(std::nullopt, foundation::CancellationToken());
  ASSERT_FALSE(picked);
  EXPECT_FALSE(picked.error().empty());
}

TEST(FolderPicker, ShutdownReturnsWhileATurnWaitsOnThePicker) {
  RuntimeRoot root;
  auto dialogs = std::make_shared<UnansweredDialogs>();
  TurnRuntimeOptions options = root.options();
  options.folder_picker = folder_picker_over(dialogs);
  options.pipeline = [](TurnRuntime& runtime, const data::store::DataStore&,
                        const startup::RuntimeSetupState&, const SubmitChatTurnRequest& request,
                        ActiveTurnControl& control,
                        TurnCollections&) -> std::expected<ChatTurnResult, ChatTurnError> {
    auto picked = runtime.pick_folder(std::nullopt, control.cancellation());
    return std::unexpected(ChatTurnError::make("turn_folder_selection_failed", "execution",
                                               request.turn_id,
                                               picked ? "picked" : picked.error()));
  };
  auto runtime = root.make(std::move(options));
  auto control = runtime->session_queue().register_active_turn("session-1", "turn_1");
  ASSERT_TRUE(control);
  auto turn = std::async(std::launch::async, [&] {
    return runtime->submit_with_control(complete_setup(), turn_request("turn_1"), *control);
  });
  dialogs->wait_until_shown();

  auto stopping = std::async(std::launch::async, [&] { runtime->shutdown_local_models(); });

  EXPECT_EQ(stopping.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  ASSERT_EQ(turn.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(turn.get());
  dialogs->answer();
}

}  // namespace
}  // namespace vask::turns::runtime
