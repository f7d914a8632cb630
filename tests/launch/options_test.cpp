#include "launch/options.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vask::launch {
namespace {

foundation::Result<LaunchOptions> parse(std::vector<std::string_view> arguments) {
  return parse_launch_options(arguments);
}

struct AcceptedCase {
  std::vector<std::string_view> arguments;
  LaunchAction action;
  bool first_launch = false;
  bool clean_setup = false;
  bool development_preview = false;
};

TEST(LaunchOptionsTest, EveryOptionAndAliasIsAccepted) {
  const std::vector<AcceptedCase> cases = {
      {{}, LaunchAction::run},
      {{"-h"}, LaunchAction::help},
      {{"--help"}, LaunchAction::help},
      {{"--dump-db"}, LaunchAction::dump_database},
      {{"--audit-db"}, LaunchAction::dump_database},
      {{"--dump-capabilities"}, LaunchAction::dump_capabilities},
      {{"doctor"}, LaunchAction::doctor},
      {{"--first-launch"}, LaunchAction::run, true},
      {{"--first-run-setup"}, LaunchAction::run, true},
      {{"--clean-setup"}, LaunchAction::run, false, true},
      {{"--simulate-fresh-models"}, LaunchAction::run, false, true},
      {{"--development-preview", "--dump-db"}, LaunchAction::dump_database, false, false, true},
      {{"--dump-db", "--help", "doctor"}, LaunchAction::help},
  };
  for (const auto& c : cases) {
    auto options = parse(c.arguments);
    ASSERT_TRUE(options.has_value()) << options.error().message;
    EXPECT_EQ(options->action, c.action);
    EXPECT_EQ(options->first_launch, c.first_launch);
    EXPECT_EQ(options->clean_setup, c.clean_setup);
    EXPECT_EQ(options->development_preview, c.development_preview);
  }
}

TEST(LaunchOptionsTest, LoggingOptions) {
  auto options = parse({"-d", "-l", "warn", "--log-activities"});
  ASSERT_TRUE(options.has_value());
  EXPECT_TRUE(options->debug);
  EXPECT_EQ(options->log_level, "warn");
  EXPECT_TRUE(options->log_activities);
  EXPECT_EQ(parse({"--log-level=trace"})->log_level, "trace");
  EXPECT_EQ(parse({"--log-level", "off"})->log_level, "off");
}

TEST(LaunchOptionsTest, BadCommandLinesAreRefused) {
  const std::vector<std::vector<std::string_view>> cases = {
      {"--bogus"}, {"-x"}, {"run"}, {"-l"}, {"-l", "loud"}, {"--log-level="}, {"--dump-db", "doctor"},
      {"--dump-capabilities", "--audit-db"},
  };
  for (const auto& arguments : cases) {
    auto options = parse(arguments);
    ASSERT_FALSE(options.has_value());
    EXPECT_EQ(options.error().code, "launch_options_invalid");
  }
}

TEST(LaunchOptionsTest, UnknownOptionIsNotEchoed) {
  auto options = parse({"--api-key=sk-secret-value"});
  ASSERT_FALSE(options.has_value());
  EXPECT_EQ(options.error().message.find("sk-secret"), std::string::npos);
}

TEST(LaunchOptionsTest, FailureIsOneLineInTheFixedFormat) {
  EXPECT_EQ(format_launch_failure("launch_options_invalid", "unknown option\nat position 1"),
            "VASK_ZELK2_LAUNCH_FAILED code=launch_options_invalid detail=unknown option at position 1");
}

TEST(LaunchOptionsTest, HelpListsEveryOption) {
  const std::string help = launch_help_text();
  for (const char* option : {"-h", "--help", "-d", "--debug", "-l", "--log-level", "--dump-db", "--audit-db",
                             "--dump-capabilities", "--first-launch", "--first-run-setup", "--clean-setup",
                             "--simulate-fresh-models", "--development-preview", "--log-activities", "doctor"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace vask::launch
