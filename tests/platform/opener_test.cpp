// The desktop opener run against a fake `xdg-open` found first on PATH.
#include "platform/opener.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/fake_opener.hpp"
#include "support/temp_dir.hpp"

namespace vask::platform {
namespace {

using test_support::FakeOpener;

constexpr auto kDeadline = std::chrono::seconds(10);

TEST(OpenerTest, HandsThePathAsTheOnlyArgumentAndSucceedsOnExitZero) {
  FakeOpener opener("exit 0");
  auto opened = open_with_default_application("/tmp/report with space.docx", kDeadline);

  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(opener.arguments(), "/tmp/report with space.docx\n");
}

TEST(OpenerTest, ANonZeroExitOrASignalIsARefusal) {
  for (const char* body : {"exit 4", "kill -TERM $$"}) {
    FakeOpener opener(body);
    auto opened = open_with_default_application("/tmp/a.xlsx", kDeadline);

    ASSERT_FALSE(opened.has_value()) << body;
    EXPECT_EQ(opened.error().code, kOpenerRefused) << body;
  }
}

TEST(OpenerTest, AnOpenerStillRunningAtTheDeadlineIsKilledAndReaped) {
  FakeOpener opener("sleep 30");
  const auto start = std::chrono::steady_clock::now();
  auto opened = open_with_default_application("/tmp/a.docx", std::chrono::milliseconds(300));
  const auto elapsed = std::chrono::steady_clock::now() - start;

  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().code, kOpenerDeadlinePassed);
  EXPECT_GE(elapsed, std::chrono::milliseconds(300));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  EXPECT_EQ(::kill(opener.pid(), 0), -1) << "the opener is gone, not a zombie";
}

TEST(OpenerTest, AViewerTheOpenerLeftRunningDoesNotHoldTheCall) {
  // The viewer keeps the opener's output open, as a launched application does.
  FakeOpener opener("sleep 30 & echo $! > \"$(dirname \"$0\")/viewer\"; exit 0");
  const auto start = std::chrono::steady_clock::now();
  auto opened = open_with_default_application("/tmp/a.docx", kDeadline);
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_TRUE(opened.has_value());
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  const std::string viewer = opener.read("viewer");
  ASSERT_FALSE(viewer.empty());
  EXPECT_EQ(::kill(static_cast<pid_t>(std::stol(viewer)), SIGKILL), 0) << "still running";
}

TEST(OpenerTest, AMissingOpenerFailsToStartWithTheSystemText) {
  test_support::TempDir empty;
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", empty.path().c_str(), 1);
  auto opened = open_with_default_application("/tmp/a.docx", kDeadline);
  ::setenv("PATH", saved.c_str(), 1);

  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().code, kOpenerStartFailed);
  EXPECT_THAT(opened.error().message, ::testing::HasSubstr("No such file or directory"));
}

}  // namespace
}  // namespace vask::platform
