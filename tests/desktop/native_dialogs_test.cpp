#include "desktop/native_dialogs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace vask::desktop {
namespace {

const FileTypeFilter kModels{"GGUF models", {"gguf"}};

TEST(NativeDialogs, HeadlessPanelsRefuseWithTheUnavailableCode) {
  HeadlessDialogs dialogs;
  auto folder = dialogs.pick_folder();
  auto files = dialogs.pick_files({kModels});
  ASSERT_FALSE(folder.has_value());
  ASSERT_FALSE(files.has_value());
  EXPECT_EQ(folder.error().code, kNativeDialogUnavailable);
  EXPECT_EQ(files.error().code, kNativeDialogUnavailable);
}

TEST(NativeDialogs, ScriptAnswersInOrderAndRecordsEachPanel) {
  ScriptedDialogs dialogs;
  dialogs.push_path("/models/a.gguf");
  dialogs.push_cancel();
  dialogs.push(foundation::fail("panel_broken", "the panel could not open"));

  auto file = dialogs.pick_file({kModels});
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(file->has_value());
  ASSERT_NE((*file)->local_path(), nullptr);
  EXPECT_EQ(*(*file)->local_path(), "/models/a.gguf");

  auto cancelled = dialogs.pick_folder("/start");
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_FALSE(cancelled->has_value());

  auto broken = dialogs.pick_files();
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().code, "panel_broken");

  auto exhausted = dialogs.pick_file();
  ASSERT_FALSE(exhausted.has_value());
  EXPECT_EQ(exhausted.error().code, kNativeDialogScriptExhausted);

  const std::vector<DialogRequest> expected = {
      {DialogKind::file, {kModels}, std::nullopt},
      {DialogKind::folder, {}, "/start"},
      {DialogKind::files, {}, std::nullopt},
      {DialogKind::file, {}, std::nullopt}};
  EXPECT_EQ(dialogs.requests(), expected);
}

TEST(NativeDialogs, SingleEntryPanelsRefuseAnswersOfAnotherSize) {
  ScriptedDialogs dialogs;
  dialogs.push(DialogAnswer(std::vector{DialogSelection::local("/a"), DialogSelection::local("/b")}));
  dialogs.push(DialogAnswer(std::vector<DialogSelection>{}));
  dialogs.push(DialogAnswer(std::vector<DialogSelection>{}));

  auto two = dialogs.pick_file();
  auto none = dialogs.pick_folder();
  auto empty_files = dialogs.pick_files();
  ASSERT_FALSE(two.has_value());
  ASSERT_FALSE(none.has_value());
  ASSERT_FALSE(empty_files.has_value());
  EXPECT_EQ(two.error().code, "native_dialog_failed");
  EXPECT_EQ(none.error().code, "native_dialog_failed");
  EXPECT_EQ(empty_files.error().code, "native_dialog_failed");
}

TEST(NativeDialogs, NonLocalSelectionsHaveNoLocalPath) {
  ScriptedDialogs dialogs;
  dialogs.push(DialogAnswer(std::vector{DialogSelection::local("/docs/a.pdf"),
                                        DialogSelection::non_local("sftp://host/b.pdf")}));
  auto files = dialogs.pick_files();
  ASSERT_TRUE(files.has_value() && files->has_value());
  ASSERT_EQ((*files)->size(), 2u);
  EXPECT_NE((**files)[0].local_path(), nullptr);
  EXPECT_EQ((**files)[1].local_path(), nullptr);
}

TEST(NativeDialogs, ScriptServesConcurrentPanelsEachOnce) {
  ScriptedDialogs dialogs;
  for (int index = 0; index < 8; ++index) dialogs.push_path("/f" + std::to_string(index));
  std::vector<std::string> seen(8);
  {
    std::vector<std::jthread> threads;
    for (int index = 0; index < 8; ++index) {
      threads.emplace_back([&, index] {
        auto picked = dialogs.pick_file();
        if (picked && *picked) seen[index] = (*picked)->local_path()->string();
      });
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"/f0", "/f1", "/f2", "/f3", "/f4", "/f5", "/f6",
                                            "/f7"}));
}

}  // namespace
}  // namespace vask::desktop
