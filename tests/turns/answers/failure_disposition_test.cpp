#include "turns/answers/failure_disposition.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace vask::turns::answers {
namespace {

TEST(FailureDisposition, ListedCodesWinOverCategoryAndStage) {
  const std::tuple<const char*, const char*, ContentModelDisposition> cases[] = {
      {"turn_air_gap_blocked", "persistence", ContentModelDisposition::unavailable},
      {"local_completion_watchdog_timeout", "persistence", ContentModelDisposition::local_failure},
      {"local_model_missing", "execution", ContentModelDisposition::unavailable},
      {"data_storage_failed", "persistence", ContentModelDisposition::persistence_failure},
      {"turn_tool_failed", "execution", ContentModelDisposition::usable},
  };
  for (const auto& [code, stage, expected] : cases) {
    EXPECT_EQ(content_model_disposition_for_failure(
                  ChatTurnError::make(code, stage, std::nullopt, "m")),
              expected)
        << code;
  }
}

}  // namespace
}  // namespace vask::turns::answers
