#include "launch/text_log.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "support/temp_dir.hpp"

namespace vask::launch {
namespace {

namespace fs = std::filesystem;

TEST(TextLogTest, ChoosesTheLevelByPrecedence) {
  struct Case {
    const char* name;
    std::optional<std::string> level_option;
    bool debug;
    std::optional<std::string_view> variable;
    ActivityLogLevel expected;
  };
  const Case cases[] = {
      {"nothing given", std::nullopt, false, std::nullopt, ActivityLogLevel::info},
      {"option wins over everything", "error", true, "trace", ActivityLogLevel::error},
      {"debug flag wins over the variable", std::nullopt, true, "warn", ActivityLogLevel::debug},
      {"variable alone", std::nullopt, false, "trace", ActivityLogLevel::trace},
      {"spdlog spelling", std::nullopt, false, "warning", ActivityLogLevel::warn},
      {"named entry wins over bare level", std::nullopt, false, "vask=err, off", ActivityLogLevel::error},
      {"other logger ignored", std::nullopt, false, "other=trace,warn", ActivityLogLevel::warn},
      {"unknown level ignored", std::nullopt, false, "loud", ActivityLogLevel::info},
      {"empty variable", std::nullopt, false, "", ActivityLogLevel::info},
      {"off", "off", false, std::nullopt, ActivityLogLevel::off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchOptions options;
    options.log_level = c.level_option;
    options.debug = c.debug;
    EXPECT_EQ(choose_text_log_level(options, c.variable), c.expected);
  }
}

class TextLogInitTest : public ::testing::Test {
 protected:
  void TearDown() override { spdlog::set_default_logger(previous_); }

  std::shared_ptr<spdlog::logger> previous_ = spdlog::default_logger();
  test_support::TempDir folder_;
};

TEST_F(TextLogInitTest, WritesAppLogAtTheChosenLevelInPrivateFiles) {
  const fs::path log_folder = folder_.path() / "state" / "logs";
  ASSERT_TRUE(init_text_log(log_folder, ActivityLogLevel::warn).has_value());

  spdlog::info("quiet line");
  spdlog::warn("store opened in {} ms", 12);

  const fs::path file = log_folder / "app.log";
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("quiet line"), std::string::npos);
  EXPECT_NE(text.find("store opened in 12 ms"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(log_folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(TextLogInitTest, ReportsAFolderThatCannotBeMade) {
  std::ofstream(folder_.path() / "blocked") << "a file";

  const auto result = init_text_log(folder_.path() / "blocked" / "logs", ActivityLogLevel::info);

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, "text_log_unavailable");
}

}  // namespace
}  // namespace vask::launch
