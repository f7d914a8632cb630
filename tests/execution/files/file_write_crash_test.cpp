#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "execution/files/crash_write.hpp"
#include "execution/files/file_home_fixture.hpp"
#include "execution/files/file_registry_fixture.hpp"
#include "foundation/child_process.hpp"

namespace vask::execution::files {
namespace {

namespace fs = std::filesystem;
using receipts::NativeReceiptStatus;
using testing::FileHome;

struct CrashCase {
  std::string stage;
  NativeReceiptStatus status;
  std::string retry_state;
  bool file_written;
};

// A helper process runs the write and is killed at a stage; this process reopens the journal and
// repeats the call, which is reconciled from what stands on disk and never written a second time.
TEST(FileWriteCrash, AWriteKilledAroundItsRenameIsReconciledFromTheDisk) {
  const std::vector<CrashCase> cases = {
      {"before_rename", NativeReceiptStatus::failed, "reconciled_definitely_not_occurred", false},
      {"after_rename", NativeReceiptStatus::success, "reconciled_verified", true},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.stage);
    FileHome home;
    const HomeFolders folders = testing::crash_folders(home.home());
    auto call = testing::crash_write(folders);
    ASSERT_TRUE(call.has_value()) << call.error().message;

    foundation::ChildProcessCommand command;
    command.program = VASK_FILES_CRASH_HELPER_PATH;
    command.arguments = {home.home().string(), home.journal_root().string(), c.stage};
    auto child = foundation::ChildProcess::start(command);
    ASSERT_TRUE(child) << child.error().message;
    auto line = child->read_line(std::chrono::seconds(30));
    ASSERT_TRUE(line) << line.error().message;
    ASSERT_EQ(*line, std::optional<std::string>("blocked")) << child->standard_error();
    child->kill();

    auto registry = testing::file_registry(home.journal_root(), {folders, {}});
    auto result = testing::run_file_call(registry, *call);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_TRUE(result->replayed);
    EXPECT_EQ(result->receipt.status, c.status);
    EXPECT_EQ(result->receipt.retry_state, c.retry_state);
    EXPECT_EQ(fs::exists(home.home() / "Documents/crash.txt"), c.file_written);
    for (const auto& entry : fs::directory_iterator(home.home() / "Documents")) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".vask-write-"))
          << "a temporary file was left behind";
    }
  }
}

}  // namespace
}  // namespace vask::execution::files
