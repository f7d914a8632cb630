#include "turns/answers/parse_boundary.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/json_reader.hpp"
#include "support/temp_dir.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;

const ParseLabels kLabels{"turn-9", 3, "registered_standard", "initial", "contract-digest",
                          "schema-digest"};

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ParseBoundaryTest : public ::testing::Test {
 protected:
  std::shared_ptr<launch::ActivityLogger> logger() {
    launch::ActivityLogSettings settings;
    settings.data_root = folder.path();
    return launch::ActivityLogger::create(std::move(settings));
  }
  test_support::TempDir folder;
};

TEST_F(ParseBoundaryTest, FaultBecomesACodedErrorAndOneRedactedEvent) {
  const auto log = logger();
  bool was_inside = false;
  ::testing::internal::CaptureStderr();
  const auto result = parse_with_fail_closed_boundary(log, kLabels, [&]() -> int {
    was_inside = inside_parse_boundary();
    throw std::out_of_range("MARKER");
  });
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "turn_tool_proposal_parser_panicked");
  EXPECT_EQ(result.error().stage, "tool_proposal");
  EXPECT_EQ(result.error().turn_id, "turn-9");
  EXPECT_EQ(result.error().diagnostic, "the structured tool proposal parser failed closed");
  EXPECT_TRUE(was_inside);
  EXPECT_FALSE(inside_parse_boundary());

  const std::string lines = file_text(log->current_log_path());
  EXPECT_EQ(lines.find("MARKER"), std::string::npos);
  EXPECT_EQ(stderr_text.find("MARKER"), std::string::npos);
  std::istringstream stream(lines);
  std::string line;
  ASSERT_TRUE(std::getline(stream, line));
  EXPECT_FALSE(std::getline(stream, line));  // exactly one event
  const Json event = *foundation::read_json(lines);
  EXPECT_EQ(event["event"], "turn.tool_proposal_parser_panicked");
  EXPECT_EQ(event["level"], "error");
  EXPECT_EQ(event["fields"],
            (Json{{"turnId", "turn-9"}, {"modelStep", 3}, {"parseStage", "registered_standard"},
                  {"attemptKind", "initial"}, {"contractDigest", "contract-digest"},
                  {"schemaDigest", "schema-digest"}}));
}

TEST_F(ParseBoundaryTest, OrdinaryResultsPassThroughWithoutAnEvent) {
  const auto log = logger();
  const auto result = parse_with_fail_closed_boundary(
      log, kLabels, [] { return std::expected<int, std::string>(std::unexpected("refused")); });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error(), "refused");
  EXPECT_FALSE(std::filesystem::exists(log->current_log_path()));
}

TEST_F(ParseBoundaryTest, AnotherThreadIsNotInsideWhileOneParses) {
  const auto log = logger();
  std::atomic<bool> other_saw_inside = true;
  std::atomic<bool> parsing = false;
  std::atomic<bool> checked = false;
  std::thread other([&] {
    while (!parsing) std::this_thread::yield();
    other_saw_inside = inside_parse_boundary();
    const auto own = parse_with_fail_closed_boundary(log, kLabels, [] { return 7; });
    EXPECT_EQ(own, 7);
    checked = true;
  });
  const auto result = parse_with_fail_closed_boundary(log, kLabels, [&]() -> int {
    parsing = true;
    while (!checked) std::this_thread::yield();
    throw std::logic_error("MARKER");
  });
  other.join();
  EXPECT_FALSE(other_saw_inside);
  EXPECT_FALSE(result);
}

[[gnu::noinline]] void throw_marker() { throw std::out_of_range("MARKER"); }

// The exception cannot leave a noexcept function: the process terminates.
[[noreturn]] void fault_without_unwinding() noexcept {
  throw_marker();
  std::abort();
}

TEST_F(ParseBoundaryTest, UncatchableFaultIsSilentOnlyInsideABoundary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto log = logger();
  EXPECT_EXIT(
      (void)parse_with_fail_closed_boundary(log, kLabels,
                                            []() -> int { fault_without_unwinding(); }),
      ::testing::KilledBySignal(SIGABRT), ::testing::Not(::testing::HasSubstr("MARKER")));
  // Once a boundary has run, a fault elsewhere is reported as before.
  EXPECT_DEATH(
      {
        (void)parse_with_fail_closed_boundary(log, kLabels, [] { return 1; });
        fault_without_unwinding();
      },
      "MARKER");
}

}  // namespace
}  // namespace vask::turns::answers
