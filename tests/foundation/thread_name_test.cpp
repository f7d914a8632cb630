#include "foundation/thread_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

namespace vask::foundation {
namespace {

using namespace std::literals;

struct CutCase {
  std::string_view name;
  std::string_view expected;
};

constexpr CutCase kCutCases[] = {
    {""sv, ""sv},
    {"vask-task-0"sv, "vask-task-0"sv},
    {"exactly-15-byte"sv, "exactly-15-byte"sv},
    {"vask-native-bootstrap"sv, "vask-native-boo"sv},
    {"vask-blocking-12"sv, "vask-blocking-1"sv},
    {"abcdefghijklmn\xC3\xA9"sv, "abcdefghijklmn"sv},                     // U+00E9 over byte 15
    {"abcdefghijkl\xE2\x82\xAC" "x"sv, "abcdefghijkl\xE2\x82\xAC"sv},     // U+20AC ends at 15
    {"abcdefghijklm\xE2\x82\xAC"sv, "abcdefghijklm"sv},                   // U+20AC over byte 15
    {"\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"sv, ""sv},  // not UTF-8
};

TEST(TruncateThreadName, KeepsAtMostFifteenBytesOnACharacterBoundary) {
  for (const auto& c : kCutCases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(truncate_thread_name(c.name), c.expected);
  }
}

TEST(SetCurrentThreadName, NamesTheCallingThreadCut) {
  std::string seen;
  std::thread worker([&] {
    set_current_thread_name("vask-schedule-runner");
    seen = current_thread_name();
  });
  worker.join();
  EXPECT_EQ(seen, "vask-schedule-r");
}

}  // namespace
}  // namespace vask::foundation
